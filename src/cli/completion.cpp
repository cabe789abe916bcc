// completion: shell completion scripts for bash, zsh and PowerShell, made from the command table.
#include <algorithm>
#include <string>
#include <vector>

#include "base/i18n.hpp"
#include "base/text.hpp"
#include "cli/command_table.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"

namespace mrw {

namespace {

// The words of the command line's first place: each command followed by its completed short forms, in
// the order of the word lists.
std::vector<std::string> firstWords() {
    // Sorting pointers leaves the table in its own order, which the zsh script relies on, and
    // copies no rows.
    std::vector<const commandDef*> commands;
    for (const auto& c : commandTable()) commands.push_back(&c);
    std::sort(commands.begin(), commands.end(),
              [](const commandDef* a, const commandDef* b) { return a->WordPlace < b->WordPlace; });
    std::vector<std::string> out;
    for (const commandDef* c : commands) {
        out.push_back(c->Name);
        // Short forms follow their command: the output starts init, status, st, ls, while cfg and
        // ct are marked as not completed and stay out.
        for (const auto& s : c->Short)
            if (s.Completed) out.push_back(s.Word);
    }
    return out;
}

// The words completed after a command's name; for PowerShell only those its script offers.
std::vector<std::string> argWords(const commandDef& c, bool powerShell) {
    std::vector<std::string> words;
    for (const auto& w : c.ArgWords)
        if (!powerShell || w.PowerShell) words.push_back(w.Word);
    return words;
}

// PowerShell array items after lead, wrapped before column 121, continued four blanks deeper.
std::string powerShellArray(const std::string& lead, const std::vector<std::string>& items) {
    // Continuation lines are indented relative to the lead: four blanks before $commands give
    // eight here.
    std::string indent(lead.find_first_not_of(' ') + 4, ' ');
    std::string out = lead + "@(", line;
    for (size_t i = 0; i < items.size(); i++) {
        // The closing bracket comes with the last item, so an empty list would leave the array
        // open; callers pass at least one word. Items go between single quotes unescaped and must
        // contain none.
        std::string item = "'" + items[i] + "'" + (i + 1 < items.size() ? "," : ")");
        if (i == 0) {
            out += item;
            continue;
        }
        size_t lineStart = out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1;
        // Measures the current line in bytes plus one for the blank: a line may reach 120, and an
        // item that would pass it starts the next line.
        if (out.size() - lineStart + 1 + item.size() > 120) out += "\n" + indent + item;
        else out += " " + item;
    }
    return out;
}

// Registered folder names are matched by plain comparison and never pass through compgen -W, which
// would expand them: a folder named $(...) must not run anything when the user presses Tab.
std::string bashScript() {
    // Judge and history are answered before the position check because their words are offered at
    // every later argument, the other commands' only at the first. The registry loop drops a
    // carriage return and a trailing slash, then keeps the last path component, so /home/u/aplusb/
    // is offered as aplusb; the -n test beside read keeps a last line that has no line end.
    std::string s = R"##(# 把下面这行加入 ~/.bashrc 即可启用补全: source <(mrw completion bash)
_mrw_complete() {
    local cur="${COMP_WORDS[COMP_CWORD]}"
    local first="${COMP_WORDS[1]}"
    COMPREPLY=()
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=( $(compgen -W ")##" + joinStrings(firstWords(), " ") + R"##(" -- "$cur") )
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
)##";
    // These branches follow the fixed cd|rm one and case takes the first match, so argument words
    // given to cd or rm in the table would have no effect here.
    for (const auto& c : commandTable()) {
        if (c.ArgWords.empty()) continue;
        s += std::string("        ") + c.Name + ")\n            COMPREPLY=( $(compgen -W \"" +
             joinStrings(argWords(c, false), " ") + "\" -- \"$cur\") )\n            ;;\n";
    }
    s += R"##(    esac
    return 0
}
complete -o default -F _mrw_complete mrw
)##";
    return s;
}

std::string zshScript() {
    std::string s = R"##(#compdef mrw
# 把下面这行加入 ~/.zshrc 即可启用补全: source <(mrw completion zsh)
_mrw() {
    local -a commands
    commands=(
)##";
    // Each entry is a single-quoted name:description pair, so a single quote in ZshDesc would
    // break the script.
    for (const auto& c : commandTable()) s += std::string("        '") + c.Name + ":" + c.ZshDesc + "'\n";
    s += R"##(    )
    if (( CURRENT == 2 )); then
        _describe -t commands 'mrw command' commands
        return
    fi
    (( CURRENT == 3 )) || return
    case "$words[2]" in
        cd|rm) _files ;;
)##";
    for (const auto& c : commandTable()) {
        if (c.ArgWords.empty()) continue;
        s += std::string("        ") + c.Name + ") _values '" + c.ZshLabel + "' " + joinStrings(argWords(c, false), " ") + " ;;\n";
    }
    // The tail serves two ways of loading: run as the autoloaded function _mrw, the script has to
    // call the function it has just defined; sourced, it registers that function with compdef.
    s += R"##(    esac
}
if [ "$funcstack[1]" = "_mrw" ]; then
    _mrw "$@"
else
    compdef _mrw mrw
fi
)##";
    return s;
}

std::string powershellScript() {
    std::string s = R"##(# 把这段脚本加入 $PROFILE 即可启用 mrw 的补全
Register-ArgumentCompleter -Native -CommandName mrw -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)
)##";
    s += powerShellArray("    $commands = ", firstWords()) + "\n";
    s += R"##(    $elements = @($commandAst.CommandElements | ForEach-Object { $_.ToString() })
    # The element being completed: a new one when the cursor stands after a blank.
    $position = $elements.Count
    if ($wordToComplete -eq '') { $position++ }
    $candidates = @()
    if ($position -le 2) {
        $candidates = $commands
)##";
    for (const auto& c : commandTable()) {
        // Each branch closes the block before it, and the text after the loop closes the last. The
        // filtered list is tested, not ArgWords: groups has words but none marked for PowerShell,
        // so it gets no branch.
        std::vector<std::string> words = argWords(c, true);
        if (words.empty()) continue;
        s += std::string("    } elseif ($position -eq 3 -and $elements[1] -eq '") + c.Name + "') {\n";
        s += powerShellArray("        $candidates = ", words) + "\n";
    }
    s += R"##(    }
    $candidates | Where-Object { $_.StartsWith($wordToComplete) } | ForEach-Object {
        [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)
    }
}
)##";
    return s;
}

}  // namespace

void cmdCompletion(const args_t& args) {
    if (args.size() != 1) fatal("%s", tr("用法: mrw completion bash|zsh|powershell"));
    // Lower-casing accepts Bash or PWSH; the error message still quotes the word as typed.
    std::string shell = asciiLower(args[0]);
    if (shell == "bash") writeOut(bashScript());
    else if (shell == "zsh") writeOut(zshScript());
    else if (shell == "powershell" || shell == "pwsh" || shell == "ps") writeOut(powershellScript());
    else fatal(tr("未知的 shell '%s'，支持 bash / zsh / powershell"), args[0]);
}

}  // namespace mrw
