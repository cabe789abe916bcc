#pragma once
// The submit page of a project tab.
#include <QPointer>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "gui/kit/widgets.hpp"
#include "gui/projects/point_rows.hpp"
#include "judging/remote.hpp"

class QLabel;
class QListView;
class QPushButton;
class QWidget;

namespace mrw {

struct projectPage;

// Sends the solution to the project's remote judge and, when asked, waits for its verdict.
struct submitPage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    QPointer<QLabel> info;
    QPointer<QLabel> status;
    QPointer<verdictBadge> badge;
    QPointer<QLabel> verdict, meta;
    QPointer<QListView> list;
    QPointer<pointRowModel> model;
    QPointer<plainViewer> detail;
    std::vector<remoteTestPoint> points;
    QPointer<QPushButton> waitBtn, quietBtn, stopBtn;
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};
    void reload();
    void run(bool wait);
    void stop();
    void showPoint(int i);
};
// The score and the resources of a remote verdict, joined by " · "; empty when none is above 0.
std::string scoreText(const remoteVerdict& v);

std::shared_ptr<submitPage> newSubmitPage(projectPage* pg);

}  // namespace mrw
