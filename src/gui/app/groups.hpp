#pragma once
// Project groups in the window: the group select of the project forms, the new-group form and the
// two ways to delete a group.
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;

namespace mrw {

struct guiApp;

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
// The new-group form; the callback gets the stored name after a successful creation. Opened over
// another sheet, it brings that sheet back when it closes.
void newGroupDialog(guiApp& g, std::function<void(const std::string&)> created);
void deleteGroupDialog(guiApp& g);
void confirmDeleteGroup(guiApp& g, const std::string& name);
void deleteGroupFromLibrary(guiApp& g, const std::string& name);

}  // namespace mrw
