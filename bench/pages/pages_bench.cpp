// The project pages at size, each beside the floor of the same work done by bare Qt widgets in the same
// run: the source page with a 1 MB file, the samples page with 2,000 samples of 10 KB, the library with
// 2,000 projects. Medians over several runs, in milliseconds. MRW_BENCH_SMOKE=1: tiny sizes, one run each.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/settings.hpp"
#include "gui/app/project_list.hpp"
#include "gui/app/window.hpp"
#include "gui/app/workspace.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/project_tree.hpp"
#include "gui/kit/theme.hpp"
#include "gui/projects/pages.hpp"
#include "gui/projects/project_tab.hpp"
#include "gui/projects/stats.hpp"
#include "projects/config_set.hpp"
#include "projects/project.hpp"
#include "projects/registry.hpp"
#include "projects/sample.hpp"
#include "update/update.hpp"

namespace {

bool smoke = false;
int runs() { return smoke ? 1 : 7; }

double ms(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double medianOf(const std::function<double()>& once) {
    std::vector<double> v;
    for (int i = 0; i < runs(); ++i) v.push_back(once());
    return median(v);
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void report(const char* what, double page, double floor, double target) {
    std::printf("%-44s %8.2f ms; floor %8.2f ms; ratio %5.2fx (target <= %.0f ms)\n", what, page, floor,
                floor > 0 ? page / floor : 0.0, target);
}

// A registered project folder written directly: settings, source, samples and index.
std::string writeProject(const std::string& root, const std::string& name, const std::string& group,
                         const std::string& source, int samples, size_t sampleBytes) {
    std::string dir = mrw::joinPath(root, name);
    mrw::makeDirs(mrw::joinPath(dir, ".mrw"));
    std::string cfg = "name=" + name + "\n";
    if (!group.empty()) cfg += "group=" + group + "\n";
    mrw::writeFile(mrw::joinPath(dir, ".mrw/config"), cfg);
    mrw::writeFile(mrw::joinPath(dir, name + ".cpp"), source);
    std::string index;
    std::string body(sampleBytes, 'x');
    for (size_t i = 63; i < body.size(); i += 64) body[i] = '\n';
    for (int i = 1; i <= samples; ++i) {
        std::string id = std::to_string(i);
        mrw::writeFile(mrw::joinPath(dir, id + ".in"), body);
        mrw::writeFile(mrw::joinPath(dir, id + ".out"), body);
        index += id + "\n";
    }
    if (samples > 0) mrw::writeFile(mrw::joinPath(dir, ".mrw/samples"), index);
    return dir;
}

std::string sourceOf(size_t bytes) {
    std::string line = "    for (int i = 0; i < n; ++i) { sum += a[i] * (i + 1); }  // accumulate\r\n";
    std::string s = "#include <cstdio>\r\nint main() {\r\n";
    while (s.size() < bytes) s += line;
    return s + "}\r\n";
}

// A top-level window of the main window's size showing one widget, painted once.
void paint(QWidget* w) {
    w->resize(1180, 760);
    w->show();
    w->repaint();
}

void benchSource(mrw::guiApp& g, const std::string& root) {
    std::string text = sourceOf(smoke ? 20000 : 1 << 20);
    std::string dir = writeProject(root, "big", "", text, 0, 0);
    std::printf("source page, %zu byte file\n", text.size());

    double open = medianOf([&] {
        double t = ms([&] {
            mrw::showProject(g, dir);
            g.page->selectTab(1);
            g.page->source->editor->repaint();
        });
        mrw::closeProjectTab(g, dir);
        settle();
        return t;
    });
    double openFloor = medianOf([&] {
        QPlainTextEdit e;
        double t = ms([&] {
            auto bytes = mrw::readFile(mrw::joinPath(dir, "big.cpp"));
            e.setPlainText(QString::fromStdString(*bytes));
            paint(&e);
        });
        return t;
    });
    report("open and show (the whole project tab)", open, openFloor, 150);

    mrw::showProject(g, dir);
    g.page->selectTab(1);
    settle();
    mrw::sourcePage* sp = g.page->source.get();
    QPlainTextEdit bare;
    bare.setPlainText(sp->editor->toPlainText());
    paint(&bare);
    auto type = [](QPlainTextEdit* e) {
        return ms([e] {
            QTextCursor c(e->document());
            c.setPosition(e->document()->characterCount() / 2);
            c.insertText("x");
        });
    };
    double key = medianOf([&] { return type(sp->editor); });
    double keyFloor = medianOf([&] { return type(&bare); });
    report("keystroke with its handler", key, keyFloor, 10);
    // The same length as loaded: the clean check has to compare the whole text.
    double sameLength = medianOf([&] {
        sp->reload();
        return ms([&] {
            QTextCursor c(sp->editor->document());
            c.setPosition(10);
            c.setPosition(11, QTextCursor::KeepAnchor);
            c.insertText("y");
        });
    });
    report("keystroke that keeps the length", sameLength, keyFloor, 10);

    double save = medianOf([&] { return ms([&] { sp->save(); }); });
    std::string out = mrw::joinPath(root, "floor.cpp");
    double saveFloor = medianOf([&] {
        return ms([&] {
            QByteArray u = bare.toPlainText().toUtf8();
            mrw::writeFile(out, std::string(u.constData(), size_t(u.size())));
        });
    });
    report("save after an edit", save, saveFloor, 50);

    double stats = medianOf([&] {
        double t = ms([&] { sp->showStats(); });
        for (QDialog* d : g.win->findChildren<QDialog*>()) d->close();
        settle();
        return t;
    });
    double statsFloor = medianOf([&] {
        return ms([&] {
            QByteArray u = bare.toPlainText().toUtf8();
            volatile long lines = std::count(u.begin(), u.end(), '\n');
            (void)lines;
        });
    });
    report("statistics dialog", stats, statsFloor, 100);
    mrw::closeProjectTab(g, dir);
    settle();
}

void benchSamples(mrw::guiApp& g, const std::string& root) {
    int n = smoke ? 20 : 2000;
    std::string dir = writeProject(root, "many", "", "int main(){}\n", n, 10 * 1024);
    std::printf("samples page, %d samples of 10 KB each side\n", n);
    mrw::showProject(g, dir);
    g.page->selectTab(3);
    settle();
    mrw::samplesPage* sp = g.page->samples.get();
    double reload = medianOf([&] {
        return ms([&] {
            sp->reload();
            sp->content->repaint();
        });
    });
    QPlainTextEdit in, out;
    QTreeWidget list;
    paint(&in);
    double reloadFloor = medianOf([&] {
        return ms([&] {
            auto ids = mrw::readIndex(mrw::project{"many", dir});
            list.clear();
            for (const std::string& id : ids) new QTreeWidgetItem(&list, {QString::fromStdString("#" + id)});
            in.setPlainText(QString::fromStdString(*mrw::readFile(mrw::joinPath(dir, "1.in"))));
            out.setPlainText(QString::fromStdString(*mrw::readFile(mrw::joinPath(dir, "1.out"))));
            in.repaint();
        });
    });
    report("open or reload", reload, reloadFloor, 150);

    int next = 2;
    double sw = medianOf([&] {
        std::string id = std::to_string(next++);
        return ms([&] {
            sp->selectSample(id);
            sp->content->repaint();
        });
    });
    double swFloor = medianOf([&] {
        std::string id = std::to_string(next++);
        return ms([&] {
            in.setPlainText(QString::fromStdString(*mrw::readFile(mrw::joinPath(dir, id + ".in"))));
            out.setPlainText(QString::fromStdString(*mrw::readFile(mrw::joinPath(dir, id + ".out"))));
            in.repaint();
        });
    });
    report("switching samples (with the save check)", sw, swFloor, 30);
    mrw::closeProjectTab(g, dir);
    settle();
}

void benchSidebar(mrw::guiApp& g, const std::vector<std::string>& dirs);

void benchLibrary(mrw::guiApp& g, const std::string& root) {
    int n = smoke ? 40 : 2000;
    std::vector<std::string> dirs;
    for (int i = 0; i < n; ++i)
        dirs.push_back(writeProject(root, "lib" + std::to_string(i), i % 4 ? "group" + std::to_string(i % 9) : "",
                                    "int main(){}\n", 0, 0));
    mrw::registryWrite(dirs);
    mrw::reloadProjects(g);
    std::printf("library, %d projects\n", n);

    auto scanned = [&] {
        auto t = mrw::findWorkspaceTab(g, "projects", "");
        QObject* s = t && t->content ? t->content->findChild<QObject*>("libraryState") : nullptr;
        return s && s->property("scanned").toBool();
    };
    double build = medianOf([&] {
        double t = ms([&] {
            mrw::showProjectList(g);
            mrw::findWorkspaceTab(g, "projects", "")->content->repaint();
        });
        while (!scanned()) settle();
        return t;
    });
    double buildFloor = medianOf([&] {
        QTreeWidget tree;
        return ms([&] {
            auto* rootItem = new QTreeWidgetItem(&tree, {"root"});
            for (const std::string& d : dirs) new QTreeWidgetItem(rootItem, {QString::fromStdString(mrw::baseName(d))});
            tree.expandAll();
            paint(&tree);
        });
    });
    report("build", build, buildFloor, 200);

    QLineEdit* filter = mrw::findWorkspaceTab(g, "projects", "")->content->findChild<QLineEdit*>("libraryFilter");
    const char* keys[] = {"l", "li", "lib", "lib1", "lib", "li", "l", ""};
    size_t k = 0;
    double key = medianOf([&] {
        return ms([&] {
            filter->setText(keys[k++ % 8]);
            filter->window()->repaint();
        });
    });
    report("filter keystroke", key, buildFloor, 100);

    // The scan runs on a worker; what it costs the GUI thread is the one turn of the event loop that
    // takes its hand-back (the refresh over the scanned rows), against the bare tree of the same rows.
    auto handBack = [&] {
        mrw::showProjectList(g);
        // The replaced page goes first, and the new one is laid out and painted; the hand-back stays queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        g.win->repaint();
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < 30000) {
            bool before = scanned();
            double t = ms([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
            if (!before && scanned()) return t;
        }
        return -1.0;
    };
    std::vector<double> gaps;
    for (int i = 0; i < runs(); ++i) gaps.push_back(handBack());
    double gap = median(gaps);
    report("the scan's hand-back on the GUI thread", gap, buildFloor, 50);
    // What every automatic save of the overview costs: one project's settings written, then the shell brings
    // the sidebar, this page and the start page up to date, and the window is painted. The save renames the
    // last registered project (one the start page lists) to the front of its group and back, so its rows
    // move; the floor reads that project's settings and moves its row in the bare tree of the same rows.
    std::string moved = dirs.back();
    std::string movedName = mrw::baseName(moved);
    auto afterSave = [&](const char* setting, const std::string& value) {
        if (!mrw::setProjectConfig(movedName, moved, setting, value)) return -1.0;
        while (!scanned()) settle();
        return ms([&] {
            mrw::reloadProject(g, moved);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            g.win->repaint();
        });
    };
    int turn = 0;
    double save = medianOf([&] { return afterSave("name", turn++ % 2 ? movedName : "000 " + movedName); });
    QTreeWidget bare;
    auto* bareRoot = new QTreeWidgetItem(&bare, {"root"});
    for (const std::string& d : dirs) new QTreeWidgetItem(bareRoot, {QString::fromStdString(mrw::baseName(d))});
    bare.expandAll();
    paint(&bare);
    bool front = false;
    double saveFloor = medianOf([&] {
        return ms([&] {
            auto settings = mrw::readIni(mrw::projectConfigPathOf(moved));
            QTreeWidgetItem* item = bareRoot->takeChild(front ? 0 : bareRoot->childCount() - 1);
            item->setText(0, QString::fromStdString(settings["name"]));
            bareRoot->insertChild(front ? bareRoot->childCount() : 0, item);
            front = !front;
            bare.repaint();
        });
    });
    report("project lists rebuilt after a save", save, saveFloor, 50);
    // The group chosen on the overview is written at once: the project's rows move to another group, among
    // the configured ones. The same floor.
    mrw::setGuiPref("gui_project_groups", "group1|group5");
    mrw::reloadProjects(g);
    double regroup = medianOf([&] { return afterSave("group", turn++ % 2 ? "group1" : "group5"); });
    report("the same after a group change", regroup, saveFloor, 50);
    // Where the whole registry may have changed (import, add, remove, groups) everything is read and built
    // again; the floor reads every project's settings and builds the bare tree.
    double full = medianOf([&] {
        return ms([&] {
            mrw::reloadProjects(g);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            g.win->repaint();
        });
    });
    double fullFloor = medianOf([&] {
        QTreeWidget tree;
        return ms([&] {
            auto* rootItem = new QTreeWidgetItem(&tree, {"root"});
            for (const std::string& d : dirs) {
                auto settings = mrw::readIni(mrw::projectConfigPathOf(d));
                new QTreeWidgetItem(rootItem, {QString::fromStdString(settings["name"])});
            }
            tree.expandAll();
            paint(&tree);
        });
    });
    std::printf("%-44s %8.2f ms; floor %8.2f ms; ratio %5.2fx\n", "project lists rebuilt in full", full, fullFloor,
                fullFloor > 0 ? full / fullFloor : 0.0);
    benchSidebar(g, dirs);
}

// A keystroke in the sidebar's search field over the same projects: the text set, the window painted.
// The floor: a bare tree view over a filter proxy of a plain item model holding the same rows in the same
// groups, filtered by the same keystrokes on the lower-cased folders and painted.
void benchSidebar(mrw::guiApp& g, const std::vector<std::string>& dirs) {
    const char* keys[] = {"l", "li", "lib", "lib1", "lib", "li", "l", ""};
    size_t k = 0;
    double key = medianOf([&] {
        return ms([&] {
            g.search->setText(keys[k++ % 8]);
            g.win->repaint();
        });
    });
    g.search->setText("");
    settle();

    QStandardItemModel items;
    std::map<std::string, QStandardItem*> groups;  // as the projects were written: "" for none
    for (size_t i = 0; i < dirs.size(); ++i) {
        std::string group = i % 4 ? "group" + std::to_string(i % 9) : "";
        QStandardItem*& branch = groups[group];
        if (!branch) branch = new QStandardItem(QString::fromStdString(group.empty() ? "ungrouped" : group));
        auto* leaf = new QStandardItem(QString::fromStdString(mrw::baseName(dirs[i])));
        leaf->setData(QString::fromStdString(mrw::lowerText(dirs[i])), Qt::UserRole + 2);
        branch->appendRow(leaf);
    }
    for (auto& [name, branch] : groups) items.appendRow(branch);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&items);
    proxy.setFilterRole(Qt::UserRole + 2);
    proxy.setRecursiveFilteringEnabled(true);
    QTreeView view;
    view.setHeaderHidden(true);
    view.setUniformRowHeights(true);
    view.setModel(&proxy);
    view.expandAll();
    paint(&view);
    k = 0;
    double floor = medianOf([&] {
        return ms([&] {
            proxy.setFilterFixedString(keys[k++ % 8]);
            view.repaint();
        });
    });
    std::printf("sidebar filter keystroke with %zu projects: %.2f ms; floor %.2f ms; ratio %5.2fx (target <= 30 ms)\n",
                dirs.size(), key, floor, floor > 0 ? key / floor : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const char* smokeVar = getenv("MRW_BENCH_SMOKE");
    smoke = smokeVar && std::strcmp(smokeVar, "1") == 0;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char tmpl[] = "/tmp/mrw-bench-pages-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    std::string home = tmpl;
    setenv("HOME", home.c_str(), 1);
    std::string profile = mrw::joinPath(home, ".mrwprofile");
    mrw::makeDirs(profile);
    mrw::setBaseDir(profile);
    mrw::setGuiPref("gui_shortcut_asked", "1");
    mrw::setUpdateConfigForTests(mrw::updateConfig{});
    mrw::uiBegin();
    int rc = 0;
    {
        QApplication app(argc, argv);
        mrw::applyMrwTheme(app, false);
        auto g = mrw::newMainWindow(&app);
        g->win->show();
        settle();
        std::string root = mrw::joinPath(home, "work");
        benchSource(*g, root);
        benchSamples(*g, root);
        benchLibrary(*g, root);
        g->win->skipCloseAction = true;
        delete g->win.data();
        settle();
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return rc;
}
