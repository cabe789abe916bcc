#pragma once
// The counterexample manager's list of rounds: a copy of the .stress folder's listing, refreshed after
// a deletion and on a timer while the dialog is open, since a stress run may add rounds meanwhile.
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "projects/project.hpp"

class QListWidget;
class QPushButton;

namespace mrw {

struct guiApp;
struct projectPage;
class plainViewer;

class counterexampleList : public QObject {
public:
    counterexampleList(guiApp& g, project p, QObject* parent);
    // The list of a project tab, whose samples page shows a round saved as a sample.
    counterexampleList(projectPage& pg, QObject* parent);
    guiApp* g;
    project p;
    std::weak_ptr<projectPage> owner;
    std::string folder;
    std::vector<std::string> rounds;  // as last listed
    std::string chosen;               // empty until a row is chosen, and after a deletion
    QPointer<QListWidget> list;
    QPointer<plainViewer> preview;
    QPointer<QPushButton> saveBtn, deleteBtn;

    // Lists the folder again; the rows change only when the listing did, keeping the chosen round.
    void refresh();
    void choose(int row);
    void saveChosen();
    void deleteChosen();
};

}  // namespace mrw
