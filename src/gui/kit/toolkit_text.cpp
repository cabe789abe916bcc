/*
 * Supplies Chinese text by two separate routes: a Qt translation catalogue installed on the
 * application, and a small table searched by exact English word. Both routes ask uiLangIsEnglish()
 * first and change nothing when it is true.
 */
#include "gui/kit/toolkit_text.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstring>

#include "base/i18n.hpp"

namespace mrw {

namespace {

// Each row is the English key, then the Chinese text. Keys are compared whole and
// case-sensitively, so "Select all" is found but "Select All" comes back untranslated.
const char* const zhTexts[][2] = {
    {"(Select one)", "（请选择）"}, {"Advanced", "高级"}, {"Back", "返回"}, {"Bold", "粗体"},
    {"Cancel", "取消"}, {"Confirm", "确认"}, {"Copy", "复制"}, {"Create Folder", "新建文件夹"},
    {"Cut", "剪切"}, {"Delete", "删除"}, {"Enter filename", "输入文件名"}, {"Error", "错误"},
    {"Favourites", "收藏"}, {"File", "文件"}, {"Folder", "文件夹"}, {"Forward", "前进"},
    {"Italic", "斜体"}, {"Name", "名称"}, {"New Folder", "新建文件夹"}, {"No", "否"},
    {"OK", "确定"}, {"Open", "打开"}, {"Open in new window", "在新窗口打开"}, {"Paste", "粘贴"},
    {"Quit", "退出"}, {"Redo", "重做"}, {"Refresh", "刷新"}, {"Save", "保存"},
    {"Select all", "全选"}, {"Show Hidden Files", "显示隐藏文件"}, {"Size", "大小"}, {"Undo", "撤销"},
    {"Yes", "是"}, {"file.name", "名称"}, {"file.parent", "上级目录"}, {"label.description", "描述"},
    {"monday", "星期一"}, {"monday.short", "周一"}, {"tuesday", "星期二"}, {"tuesday.short", "周二"},
    {"wednesday", "星期三"}, {"wednesday.short", "周三"}, {"thursday", "星期四"}, {"thursday.short", "周四"},
    {"friday", "星期五"}, {"friday.short", "周五"}, {"saturday", "星期六"}, {"saturday.short", "周六"},
    {"sunday", "星期日"}, {"sunday.short", "周日"},
};

}  // namespace

void installTranslations(QApplication& app) {
    if (uiLangIsEnglish()) return;
    auto* t = new QTranslator(&app);
    // A translator that loaded nothing is deleted at once instead of staying a child of the app;
    // Qt's dialogs then keep their built-in texts.
    if (t->load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) app.installTranslator(t);
    else delete t;
}

std::string toolkitText(const char* english) {
    if (uiLangIsEnglish()) return english;
    for (const auto& row : zhTexts)
        if (strcmp(row[0], english) == 0) return row[1];
    return english;
}

}  // namespace mrw
