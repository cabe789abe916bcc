// init and status.
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "cli/commands.hpp"
#include "cli/sample_print.hpp"
#include "cli/term.hpp"
#include "projects/project.hpp"
#include "projects/sample.hpp"
#include "projects/template.hpp"

namespace mrw {

// Reports a missing project but does not exit, leaving that choice to the caller; requireProject
// is the variant that ends the process.
std::optional<project> currentProject() {
    auto p = findProject();
    if (!p) {
        auto wd = workingDir();
        printFailure(tr("当前目录不属于任何项目: %s\n用 'mrw init' 在此创建项目。"), wd ? *wd : std::string("?"));
    }
    return p;
}

project requireProject() {
    auto p = currentProject();
    if (!p) mrwExit(1);
    return *p;
}

void cmdInit(const args_t& args) {
    std::string tplKey, name;
    // Kept apart from name so that an explicitly empty name still counts as given and is not
    // replaced by the folder's name.
    bool haveName = false;
    auto usage = [] { fatal("%s", tr("用法: mrw init [-t 模板] [名称]")); };
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        if (a == "-t" || a == "--template") {
            if (i + 1 >= args.size()) usage();
            // Consumes the next word whatever it looks like, so "-t -x" takes "-x" as the key. A
            // repeated option overwrites the earlier key.
            tplKey = args[++i];
        } else if (startsWith(a, "--template=")) {
            // Drops the 11 characters of "--template=". An empty remainder leaves tplKey empty,
            // which means no template, as if the option were absent.
            tplKey = a.substr(11);
        } else if (startsWith(a, "-t=")) {
            tplKey = a.substr(3);
        } else if (startsWith(a, "-")) {
            // Must come after the template forms, which also start with a dash; any other dashed
            // word ends in the usage error.
            usage();
        } else if (!haveName) {
            name = a;
            haveName = true;
        } else {
            usage();
        }
    }
    auto wd = workingDir();
    if (!wd) fatal(tr("无法获取当前目录: %v"), osErrorText("getwd", "", errno));
    if (!haveName) name = baseName(*wd);
    std::optional<projectTemplate> tpl;
    if (!tplKey.empty()) {
        tpl = findTemplate(tplKey);
        // Checked before initProjectAtWith, so a mistyped key creates nothing.
        if (!tpl) fatal(tr("没有这个模板：%s（可用：%s）"), tplKey, templateNames());
    }
    auto res = initProjectAtWith(*wd, name, tpl ? &*tpl : nullptr);
    if (!res) fatal("%v", res.error());
    if (res->Created)
        printOut(tr("已初始化项目 %s%s%s (%s)\n"), colorCyan, res->Project.Name, colorReset, res->Project.Dir);
    else
        printOut(tr("项目 %s%s%s 已初始化\n"), colorCyan, res->Project.Name, colorReset);
    if (tpl) printOut(tr("模板：%s（已有文件不会被覆盖）\n"), templateLabel(*tpl));
    if (!res->Samples.Added.empty()) {
        std::vector<std::string> ids;
        for (const auto& id : res->Samples.Added) ids.push_back("#" + id);
        printOut(tr("已登记样例: %s\n"), joinStrings(ids, " "));
    }
    printPairWarnings(res->Project, res->Samples);
}

// Shows the settings on one line, with the literals here as fallbacks. For o2 only the exact value
// "1" shows as O2; anything else reads "off".
void cmdStatus(const project& p) {
    auto t = cfg(p);
    printOut("%s%s%s  %s\n", colorCyan, p.Name, colorReset, p.Dir);
    printOut(tr("  %s.cpp · %ss / %sMB · %s %s · 样例 %d\n"), codeName(p), propsOr(t, "time_limit", "1.00"),
             propsOr(t, "memory_limit", "125"), propsOr(t, "version", "c++17"),
             propsOr(t, "o2", "1") == "1" ? "O2" : "off", readIndex(p).size());
}

}  // namespace mrw
