#pragma once
// What a page may ask of the application frame: a project's rows read again, a tab retitled, the
// contest list shown, the frame's project and group forms. The frame (gui/app) defines these; the
// pages include this header and nothing of the frame.
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;

namespace mrw {

struct guiApp;

// After a save of one project's settings: only that project is read again and its rows follow in place;
// everything is read again when the registry or the groups changed meanwhile.
void reloadProject(guiApp& g, const std::string& dir);
// The open tab of a kind and an id gets a new title, in its record and on its tab; nothing when none is
// open.
void retitleTab(guiApp& g, const std::string& kind, const std::string& id, const std::string& title);
void showContestList(guiApp& g);

void remoteConfigDialog(guiApp& g, const std::string& name, const std::string& dir);
void removeProjectDialog(guiApp& g, const std::string& name, const std::string& dir);
void saveAsTemplateDialog(guiApp& g, const std::string& name, const std::string& dir);
// Asks where to save the project's archive, then packs it on a worker.
void exportProjectZip(guiApp& g, const std::string& name, const std::string& dir);

// "不分组", the configured groups, the current group when it is none of them, "＋ 新建分组…".
std::vector<std::string> groupSelectOptions(const std::string& current);

// A select over the groups that remembers its choice; "＋ 新建分组…" opens the new-group form instead.
struct groupSelect {
    guiApp* g = nullptr;
    QPointer<QComboBox> combo;
    std::vector<std::string> options;
    std::string chosen;  // the option text last chosen
    std::function<void(const std::string&)> onChange;
    // The chosen group; empty for "不分组".
    std::string group() const;
    // Reacts to the choice of option o, as the user's pick does.
    void choose(const std::string& o);
    // Options and choice filled afresh for the current group, without reacting.
    void reset(const std::string& current);
};

std::shared_ptr<groupSelect> newGroupSelect(guiApp& g, const std::string& current,
                                            std::function<void(const std::string&)> onChange);

}  // namespace mrw
