#pragma once
// One open contest tab and the contest list page; their screens come with the contest pages.
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>

namespace mrw {

struct guiApp;

struct contestPage {
    std::string Dir;
    std::string Name;
    QPointer<QWidget> content;
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};
    std::atomic<bool> closed{false};
};

// The content of the contest list tab.
QWidget* buildContestList(guiApp& g);

}  // namespace mrw
