// doctor: a diagnosis of the terminal the program writes to.
#include <unistd.h>

#include <cstdlib>

#include "base/i18n.hpp"
#include "base/text.hpp"
#include "base/version.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"
#include "judging/wizard.hpp"
#include "platform/osinfo.hpp"

namespace mrw {

namespace {

// A stat error comes first, because without a successful stat there is no kind to report. Kinds
// without a word of their own leave the switch and show the mode text.
std::string streamKindText(const platform::streamInfo& s) {
    if (s.StatErrno) return sfmt(tr("stat 失败: %v"), osErrorText("", "", s.StatErrno));
    switch (s.Kind) {
        case platform::streamKind::CharDevice: return tr("字符设备");
        case platform::streamKind::Pipe: return tr("管道");
        case platform::streamKind::Regular: return tr("普通文件");
        case platform::streamKind::Other: break;
    }
    return s.ModeText;
}

// An unknown handle kind is shown by its raw type bits in hexadecimal, so bits of 0 give "0x0".
std::string handleKindText(const platform::streamInfo& s) {
    switch (s.Handle) {
        case platform::handleKind::Disk: return tr("磁盘文件");
        case platform::handleKind::Char: return tr("字符设备");
        case platform::handleKind::Pipe: return tr("管道");
        case platform::handleKind::Unknown: break;
    }
    return sfmt("0x%x", s.TypeBits);
}

}  // namespace

void termDiag() {
    if (std::string os = platform::osName(); !os.empty()) printOut(tr("系统: %s\n"), os);
    // An empty system name means the kernel could not be told, and the line is left out.
    if (auto k = platform::kernel(); !k.System.empty())
        printOut(tr("内核: %s %s %s\n"), k.System, k.Release, k.Machine);
    auto out = platform::describeStream(STDOUT_FILENO);
    printOut(tr("stdout 句柄类型: %s\n"), handleKindText(out));
    // A terminal without a name shows "?". For anything else the reason is printed, with the stat
    // error going before the terminal error when there is one.
    if (out.Terminal)
        printOut(tr("stdout 是终端: %s\n"), out.TerminalName.empty() ? std::string("?") : out.TerminalName);
    else
        printOut(tr("stdout 不是终端: %v\n"), osErrorText("", "", out.StatErrno ? out.StatErrno : out.TerminalErrno));
    // Chinese output is readable only when the locale's character set is UTF-8.
    if (std::string set = platform::localeCharset(); !set.empty()) printOut(tr("区域字符集: %s\n"), set);
    else printOut("%s\n", tr("区域设置无效：LANG / LC_* 指向一个没有安装的区域"));
    // An unset variable and an empty one look the same here, since a null pointer is turned into
    // an empty text before printing.
    for (const char* name : {"WT_SESSION", "TERM", "COLORTERM", "LANG", "LC_ALL", "LC_CTYPE", "SHELL"}) {
        const char* v = getenv(name);
        printOut("%s=%q\n", name, v ? v : "");
    }
}

void cmdDoctor(const args_t& args) {
    requireNoArgs(args, "doctor");
    printOut("Marrow %s\n", mrwVersion);
    printOut("%s\n", platform::builtRuntime());
    // The order matters: the index is the file descriptor, 0 for stdin to 2 for stderr.
    const char* names[] = {"stdin", "stdout", "stderr"};
    for (int fd = 0; fd < 3; fd++) printOut("%s: %s\n", names[fd], streamKindText(platform::describeStream(fd)));
    termDiag();
    printOut("ansiOK=%v wizardInteractive=%v\n", ansiOK, wizardInteractive());
    // With colours off no ANSI codes can be the cause of garbled Chinese, so the hint points to
    // the character set instead.
    if (!ansiOK) printOut("%s\n", tr("（颜色关闭时中文仍乱码说明问题不在 ANSI，见上面代码页）"));
}

}  // namespace mrw
