// completion: shell completion scripts for bash, zsh and PowerShell.
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"

namespace mrw {

namespace {

// Registered folder names are matched by plain comparison and never pass through compgen -W, which
// would expand them: a folder named $(...) must not run anything when the user presses Tab.
const char* const bashScript = R"##(# 把下面这行加入 ~/.bashrc 即可启用补全: source <(mrw completion bash)
_mrw_complete() {
    local cur="${COMP_WORDS[COMP_CWORD]}"
    local first="${COMP_WORDS[1]}"
    COMPREPLY=()
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=( $(compgen -W "init status st ls groups search se rm cd refresh rf samples clone submit sub config judge j history his run r debug d edit e stress ss pack pk contest gui show wizard doctor help h version v completion" -- "$cur") )
        return 0
    fi
    case "$first" in
        judge|j|history|his)
            COMPREPLY=( $(compgen -W "#1 #2 #3" -- "$cur") )
            return 0
            ;;
    esac
    [ "$COMP_CWORD" -eq 2 ] || return 0
    case "$first" in
        cd|rm)
            local registry="$HOME/.mrwprofile/registry" line name
            if [ -f "$registry" ]; then
                while IFS= read -r line || [ -n "$line" ]; do
                    line="${line%$'\r'}"
                    line="${line%/}"
                    name="${line##*/}"
                    if [ -n "$name" ] && [[ "$name" == "$cur"* ]]; then
                        COMPREPLY+=( "$name" )
                    fi
                done < "$registry"
            fi
            ;;
        groups)
            COMPREPLY=( $(compgen -W "ls add rm" -- "$cur") )
            ;;
        config)
            COMPREPLY=( $(compgen -W "time memory version o2 threads io io_in io_out cflags spj remote_base remote_id name group lang editor remote remote_token" -- "$cur") )
            ;;
        completion)
            COMPREPLY=( $(compgen -W "bash zsh powershell" -- "$cur") )
            ;;
    esac
    return 0
}
complete -o default -F _mrw_complete mrw
)##";

const char* const zshScript = R"##(#compdef mrw
# 把下面这行加入 ~/.zshrc 即可启用补全: source <(mrw completion zsh)
_mrw() {
    local -a commands
    commands=(
        'init:在当前目录初始化项目'
        'status:显示当前项目状态'
        'ls:按分组列出项目'
        'groups:列出、新建或删除分组'
        'search:按名称、路径或标签搜索项目'
        'rm:移除项目库记录或删除项目数据'
        'cd:在新 shell 中打开项目目录'
        'refresh:同步样例库'
        'clone:从网站添加题目'
        'submit:提交源码并等待评测结果'
        'samples:列出样例'
        'config:查看或修改配置'
        'judge:编译并评测'
        'history:查看或导出评测历史'
        'run:编译并运行'
        'debug:使用 gdb 调试'
        'edit:编辑源码'
        'stress:运行对拍并保存反例'
        'pack:打包源码、样例和项目配置'
        'contest:导入、评测模拟赛并生成榜单'
        'gui:打开图形界面'
        'show:显示担保或许可证'
        'wizard:新手向导，一步步体验工作流'
        'doctor:诊断终端和运行环境问题'
        'completion:输出补全脚本'
        'help:显示帮助'
        'version:显示版本'
    )
    if (( CURRENT == 2 )); then
        _describe -t commands 'mrw command' commands
        return
    fi
    (( CURRENT == 3 )) || return
    case "$words[2]" in
        cd|rm) _files ;;
        groups) _values 'action' ls add rm ;;
        config) _values 'setting' time memory version o2 threads io io_in io_out cflags spj remote_base remote_id name group lang editor remote remote_token ;;
        completion) _values 'shell' bash zsh powershell ;;
    esac
}
if [ "$funcstack[1]" = "_mrw" ]; then
    _mrw "$@"
else
    compdef _mrw mrw
fi
)##";

const char* const powershellScript = R"##(# 把这段脚本加入 $PROFILE 即可启用 mrw 的补全
Register-ArgumentCompleter -Native -CommandName mrw -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)
    $commands = @('init', 'status', 'st', 'ls', 'groups', 'search', 'se', 'rm', 'cd', 'refresh', 'rf', 'samples',
        'clone', 'submit', 'sub', 'config', 'judge', 'j', 'history', 'his', 'run', 'r', 'debug', 'd', 'edit', 'e',
        'stress', 'ss', 'pack', 'pk', 'contest', 'gui', 'show', 'wizard', 'doctor', 'help', 'h', 'version', 'v',
        'completion')
    $elements = @($commandAst.CommandElements | ForEach-Object { $_.ToString() })
    # The element being completed: a new one when the cursor stands after a blank.
    $position = $elements.Count
    if ($wordToComplete -eq '') { $position++ }
    $candidates = @()
    if ($position -le 2) {
        $candidates = $commands
    } elseif ($position -eq 3 -and $elements[1] -eq 'config') {
        $candidates = @('time', 'memory', 'version', 'o2', 'threads', 'io', 'io_in', 'io_out', 'cflags', 'spj',
            'remote_base', 'remote_id', 'editor', 'remote', 'remote_token')
    } elseif ($position -eq 3 -and $elements[1] -eq 'completion') {
        $candidates = @('bash', 'zsh', 'powershell')
    }
    $candidates | Where-Object { $_.StartsWith($wordToComplete) } | ForEach-Object {
        [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)
    }
}
)##";

}  // namespace

void cmdCompletion(const args_t& args) {
    if (args.size() != 1) fatal("%s", tr("用法: mrw completion bash|zsh|powershell"));
    std::string shell = asciiLower(args[0]);
    if (shell == "bash") writeOut(bashScript);
    else if (shell == "zsh") writeOut(zshScript);
    else if (shell == "powershell" || shell == "pwsh" || shell == "ps") writeOut(powershellScript);
    else fatal(tr("未知的 shell '%s'，支持 bash / zsh / powershell"), args[0]);
}

}  // namespace mrw
