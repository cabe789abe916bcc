// mrw completion: the scripts, and the bash script run by a real bash.
#include <gtest/gtest.h>

#include "support/run_mrw.hpp"

using namespace mrwtest;

namespace {

// Candidates the bash script offers for the typed words (the last one is being completed).
std::vector<std::string> bashComplete(const sandbox& s, const std::vector<std::string>& words) {
    // Each word goes in single quotes, and a quote inside it is written as '\'' (close, escaped
    // quote, reopen). Bash then takes words such as al* literally instead of expanding them.
    std::string array;
    for (const auto& w : words) {
        std::string q = "'";
        for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        array += q + "' ";
    }
    // Bash takes the argument after a -c script as $0, so "$0" is the mrw binary. The two COMP
    // variables are what bash itself would set on Tab: for "mrw co" the index is 1, the last word.
    std::string script = "source <(\"$0\" completion bash) || exit 9\n"
                         "COMP_WORDS=(" + array + ")\n"
                         "COMP_CWORD=" + std::to_string(words.size() - 1) + "\n"
                         "_mrw_complete\n"
                         "for w in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$w\"; done\n";
    auto r = runProgram("/bin/bash", {"-c", script, mrwBinary()}, {.cwd = s.work(), .env = {{"HOME", s.home()}}});
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> out;
    size_t at = 0;
    // Every candidate was printed with a newline, so find succeeds on each round; with no
    // candidates the output is empty and so is the list.
    while (at < r.out.size()) {
        size_t nl = r.out.find('\n', at);
        out.push_back(r.out.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

}  // namespace

TEST(CompletionCmd, Scripts) {
    sandbox s;
    auto bash = s.run({"completion", "bash"});
    ASSERT_EQ(bash.code, 0);
    // The hint must stand on the first line: a missing hint gives npos, the largest value, and
    // fails the comparison too.
    EXPECT_TRUE(bash.out.starts_with("# ") && bash.out.find("source <(mrw completion bash)") < bash.out.find('\n'));
    EXPECT_TRUE(bash.out.ends_with("complete -o default -F _mrw_complete mrw\n"));
    auto zsh = s.run({"completion", "ZSH"});
    EXPECT_TRUE(zsh.out.starts_with("#compdef mrw\n# ")) << zsh.out;
    EXPECT_NE(zsh.out.find("source <(mrw completion zsh)"), std::string::npos);
    EXPECT_NE(zsh.out.find("'init:在当前目录初始化项目'"), std::string::npos);
    auto ps = s.run({"completion", "powershell"});
    EXPECT_TRUE(ps.out.starts_with("# ") && ps.out.find("$PROFILE") < ps.out.find('\n'));
    EXPECT_NE(ps.out.find("Register-ArgumentCompleter -Native -CommandName mrw"), std::string::npos);
    for (const char* word : {"PowerShell", "pwsh", "ps"}) EXPECT_EQ(s.run({"completion", word}).out, ps.out) << word;
    for (const auto* r : {&bash, &zsh, &ps}) EXPECT_TRUE(r->out.ends_with("\n"));

    struct tc {
        std::vector<std::string> args;
        std::string err;
    };
    // Refusals write nothing to standard output, so a shell that sources the output has nothing to
    // run.
    const std::vector<tc> refusals = {
        {{"completion", "fish"}, "未知的 shell 'fish'，支持 bash / zsh / powershell\n"},
        {{"completion"}, "用法: mrw completion bash|zsh|powershell\n"},
        {{"completion", "bash", "zsh"}, "用法: mrw completion bash|zsh|powershell\n"},
    };
    for (const auto& c : refusals) {
        auto r = s.run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(CompletionCmd, BashCandidates) {
    sandbox s;
    // The entries cover a closing slash, an empty line, a carriage return, command substitutions
    // and a glob. Candidates are the last part of each path, so /y/beta/ gives beta.
    s.write(s.profile() + "/registry", "/x/alpha\n/y/beta/\n\n/z/al $(touch PWNED) `touch PWNED2`\r\n/w/al*\n");
    using v = std::vector<std::string>;
    struct tc {
        v words;
        v expected;
    };
    // Order counts, as the lists are compared whole. "al*" must offer itself alone: read as a
    // pattern it would match alpha too. Only the first argument of cd is completed, so a second
    // one gets nothing.
    const std::vector<tc> cases = {
        {{"mrw", "co"}, {"config", "contest", "completion"}},
        {{"mrw", "s"}, {"status", "st", "search", "se", "samples", "submit", "sub", "stress", "ss", "show"}},
        {{"mrw", "cfg"}, {}},
        {{"mrw", "config", "remote"}, {"remote_base", "remote_id", "remote", "remote_token"}},
        {{"mrw", "groups", ""}, {"ls", "add", "rm"}},
        {{"mrw", "completion", "p"}, {"powershell"}},
        {{"mrw", "j", "-v", ""}, {"#1", "#2", "#3"}},
        {{"mrw", "his", "#"}, {"#1", "#2", "#3"}},
        {{"mrw", "cd", ""}, {"alpha", "beta", "al $(touch PWNED) `touch PWNED2`", "al*"}},
        {{"mrw", "rm", "al"}, {"alpha", "al $(touch PWNED) `touch PWNED2`", "al*"}},
        {{"mrw", "cd", "al*"}, {"al*"}},
        {{"mrw", "cd", "x", ""}, {}},
        {{"mrw", "status", ""}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(bashComplete(s, c.words), c.expected) << c.words[1] << " " << c.words.back();
    // The command table holds 27 names and 15 short forms, 42 words, of which 40 are offered. A
    // new command or short form can change this number.
    EXPECT_EQ(bashComplete(s, {"mrw", ""}).size(), 40u);
    // Names from the registry are compared, never evaluated.
    EXPECT_FALSE(s.exists("PWNED"));
    EXPECT_FALSE(s.exists("PWNED2"));
}
