#pragma once
// The roster tab of a contest: every submission, one line per player and problem, with the missing
// sources marked, a preview, and the add, rename, delete and open-folder actions. Its edits go through
// the contest's document; it rebuilds itself when the document's roster changes.
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "contests/contest.hpp"

class QLabel;
class QListView;
class QWidget;

namespace mrw {

struct guiApp;
class contestDocument;
class rosterModel;

// One submission as the list shows it.
struct rosterEntry {
    std::string Player;
    std::string Problem;
    std::string Path;
    bool Missing = false;  // no file at the contest folder joined with Path
};

struct contestRoster : std::enable_shared_from_this<contestRoster> {
    guiApp* g = nullptr;
    std::shared_ptr<contestDocument> doc;
    QPointer<QWidget> content;
    QPointer<QListView> list;
    QPointer<rosterModel> model;
    std::vector<rosterEntry> entries;  // in display order
    QPointer<QLabel> summary;
    QPointer<QLabel> preview;
    int selected = -1;

    // Rebuilds the entries and the summary from the document and clears the selection.
    void reload();
    // The counts above the list, from the entries.
    void showSummary();
    // Chooses row index (-1: none) and previews it, its file looked up again.
    void select(int index);
    void addDialog();
    void renameDialog();
    void removeSelected();
};

std::shared_ptr<contestRoster> newContestRoster(guiApp* g, std::shared_ptr<contestDocument> doc);

// The entries of a contest's submissions sorted by player, then problem, byte by byte.
std::vector<rosterEntry> rosterEntries(const std::string& contestDir, const std::vector<contestSource>& sources);

}  // namespace mrw
