#pragma once
// The project library: every registered project in a grouped tree with a filter, the library-wide
// actions and, for the selected project, open, folder, archive, template and remove.
#include <QTreeView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/kit/frame.hpp"
#include "gui/kit/project_item_model.hpp"
#include "gui/kit/project_tree.hpp"

class QPushButton;

namespace mrw {

struct guiApp;

// The rows whose name, group or folder holds the trimmed, lower-cased text; all for an empty text.
std::vector<projectMeta> filterProjectMetas(const std::vector<projectMeta>& rows, const std::string& text);

// The tree of the library's body: rows under their groups below a visible root, filtered by the page's
// filter text.
class libraryTree : public QTreeView {
public:
    libraryTree(std::vector<projectMeta> rows, std::shared_ptr<std::string> selected, std::function<void()> onChange);
    // The row of the id in the view's model; invalid when none shows it.
    QModelIndex indexFor(const std::string& id) const;
    const std::vector<projectMeta>& rows() const { return given; }
    // The first row listing the folder; null when none does.
    const projectMeta* rowOf(const std::string& dir) const;
    // Takes new rows that differ from the held ones in one folder's: the rows follow in place, that
    // folder's row is redrawn and a selected row stays selected.
    bool follow(std::vector<projectMeta> rows, const std::string& dir);
    // The rows shown for a filter text (trimmed, lower-cased); the selection ends.
    void setQuery(const std::string& text);

protected:
    void drawBranches(QPainter* p, const QRect& rect, const QModelIndex& index) const override;

private:
    std::vector<projectMeta> given;
    projectItemModel* items;
    projectFilterProxy* proxy;
    std::shared_ptr<std::string> cell;
    std::function<void()> changed;
    void openBranches(const QModelIndex& parent, int first, int last);
};

libraryTree* newProjectListTree(guiApp& g, std::vector<projectMeta> rows, std::shared_ptr<std::string> selected,
                                std::function<void()> onChange);

// One refresh's tree and the action bar bound to its selection.
struct projectTableParts {
    libraryTree* tree = nullptr;
    QWidget* actions = nullptr;
};
projectTableParts projectTable(guiApp& g, const std::vector<projectMeta>& rows);

// Brings a built library page's rows of one folder to a new record in place; false when the page cannot
// (its scan has not handed back, or it is the empty library's), for the caller to build it again.
bool followProjectList(QWidget* page, const projectMeta& row);

QPushButton* newProjectButton(guiApp& g);
// The content of the project library tab.
QWidget* buildProjectList(guiApp& g);

}  // namespace mrw
