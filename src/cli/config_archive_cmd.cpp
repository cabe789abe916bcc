// config export / import: configuration archives from the command line.
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"
#include "projects/config_zip.hpp"

namespace mrw {

// Words are taken from left to right, with options and path in any order. Help returns at once
// without exporting, but a bad word standing before it ends the command first.
void cmdConfigExport(const args_t& words) {
    std::string usage = tr("用法: mrw config export [文件.zip] [-r] [-t]");
    std::string path;
    bool withRegistry = false, withTokens = false;
    for (const auto& w : words) {
        if (w == "-h" || w == "--help") {
            printOut("%s\n", usage);
            return;
        }
        // Any other word starting with a dash is refused, and so is a second path; a file whose
        // name begins with a dash has to be given as ./-name.zip.
        if (w == "-r" || w == "--registry") withRegistry = true;
        else if (w == "-t" || w == "--tokens") withTokens = true;
        else if (startsWith(w, "-") || !path.empty()) fatal("%s", usage);
        else path = w;
    }
    if (path.empty()) {
        std::string now = nowStamp();  // "YYYY-MM-DD HH:MM:SS"
        // Characters 0-3, 5-6 and 8-9 of the stamp are year, month and day, so the name ends in
        // YYYYMMDD.zip. The time is dropped, which gives all exports of one day the same default
        // name.
        path = "mrw-config-" + now.substr(0, 4) + now.substr(5, 2) + now.substr(8, 2) + ".zip";
    }
    if (withTokens) tendTokenKeyAloud(false);
    auto info = exportConfigArchive(path, withRegistry, withTokens);
    if (!info) fatal("%v", info.error());
    std::string extras;
    if (withRegistry) extras += tr("，含项目库");
    if (withTokens) extras += tr("，含令牌");
    printOut(tr("配置已导出: %s（%d 项%s）\n"), path, info->Keys, extras);
    if (withTokens) writeOut(tr("注意：这个数据包含有明文令牌，已设为仅本人可读，请妥善保管，不要分享给他人。") + "\n");
}

void cmdConfigImport(const args_t& words) {
    std::string usage = tr("用法: mrw config import <文件.zip> [-f] [-t] [-r]");
    std::string path;
    configImportOptions opt;
    for (const auto& w : words) {
        if (w == "-h" || w == "--help") {
            printOut("%s\n", usage);
            return;
        }
        if (w == "-f" || w == "--overwrite") opt.Overwrite = true;
        else if (w == "-t" || w == "--tokens") opt.IncludeTokens = true;
        else if (w == "-r" || w == "--registry") opt.IncludeRegistry = true;
        else if (startsWith(w, "-") || !path.empty()) fatal("%s", usage);
        else path = w;
    }
    // Import has no default name, unlike export. The check follows the loop so that -h works
    // without a file.
    if (path.empty()) fatal("%s", usage);
    // Passes true where export passes false: tokens may be stored here, so an unusable key has to
    // be moved aside before the import starts.
    if (opt.IncludeTokens) tendTokenKeyAloud(true);
    auto res = importConfigArchive(path, opt);
    if (!res) fatal("%v", res.error());
    printOut(tr("从 %s 导入配置: %s\n"), res->From, configArchiveSummary(*res));
    if (!res->Added.empty()) printOut(tr("新增: %s\n"), joinStrings(res->Added, " "));
    if (!res->Updated.empty()) printOut(tr("覆盖: %s\n"), joinStrings(res->Updated, " "));
    if (!res->Skipped.empty()) printOut(tr("保留本地: %s\n"), joinStrings(res->Skipped, " "));
    if (!res->TokensDropped.empty())
        printOut(tr("已清除令牌（远端地址已改变，包里没有它的令牌）: %s\n"), joinStrings(res->TokensDropped, " "));
    printOut("%s\n", tr("部分改动（主题、语言）重启后生效。"));
}

}  // namespace mrw
