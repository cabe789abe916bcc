// Project templates: summaries, the custom template files, saving, deleting and making one from a project.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "base/files.hpp"
#include "projects/config.hpp"
#include "projects/project.hpp"
#include "projects/sample.hpp"
#include "projects/template.hpp"
#include "support/run_mrw.hpp"

namespace fs = std::filesystem;

namespace {

// Each test runs with a sandbox of its own, whose profile folder is set as the library's base
// folder, so a template saved by one test is not listed in the next. The helpers write files
// straight into that profile, which lets a test set up cases that the library's own save would
// refuse.
struct templateHome : ::testing::Test {
    mrwtest::sandbox box;
    void SetUp() override {
        // The mode checks expect 0644 and 0755, so the umask is fixed here instead of being taken
        // from the shell that started the tests.
        umask(022);
        box.mkdir(box.profile());
        mrw::setBaseDir(box.profile());
    }
    // TearDown runs before the fixture's members are destroyed, so the base folder is changed
    // while the sandbox's files still exist.
    void TearDown() override { mrw::setBaseDir(""); }
    // Replaces the whole config file, so any other setting in it is lost. Tests switch language
    // several times in one process and expect the next library call to follow.
    void english(bool on) const { box.write(box.profile() + "/config", on ? "gui_lang=en\n" : ""); }
    // A hand-written template file in templates/<folder>.
    void putTemplate(const std::string& folder, const std::string& json) const {
        box.write(box.profile() + "/templates/" + folder + "/template.json", json);
    }
    // Joins id and name in the order the loader returns them, so one comparison checks the ids,
    // the names, the sorting and what was left out.
    std::vector<std::string> customNames() const {
        std::vector<std::string> v;
        for (const auto& t : mrw::loadCustomTemplates()) v.push_back(t.ID + "|" + t.Name);
        return v;
    }
    static unsigned mode(const std::string& path) {
        struct stat st;
        // A path that cannot be read gives 0, which matches none of the expected modes, so a
        // missing file fails the check.
        return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }
};

const mrw::projectTemplate& builtin(const std::string& id) {
    // The list is static because the function returns a reference into it, and the tests keep
    // pointers to its elements.
    static const auto all = mrw::builtinTemplates();
    for (const auto& t : all)
        if (t.ID == id) return t;
    throw std::runtime_error("no built-in " + id);
}

}  // namespace

TEST_F(templateHome, PropsSummary) {
    mrw::projectTemplate custom;
    // The blanks around 3 are trimmed to give "3s", the empty memory limit drops its part of the
    // summary, and FILE counts as file mode despite its capitals.
    custom.Props = {{"time_limit", " 3 "}, {"memory_limit", ""}, {"io_mode", "FILE"}};
    custom.Files = {{"a.cpp", ""}};
    custom.Samples = {{"1", "1"}, {"2", "2"}};
    struct tc {
        const mrw::projectTemplate* t;
        bool english;
        std::string summary;
    };
    // With no properties, files or samples the summary is empty: no default limits and no zero
    // counts appear.
    mrw::projectTemplate empty;
    const std::vector<tc> cases = {
        {&builtin("blank"), false, "1.00s · 125MB"},
        {&builtin("io"), false, "1.00s · 256MB · 1 组样例"},
        {&builtin("fileio"), false, "1.00s · 256MB · 文件读写"},
        {&builtin("stress"), false, "1.00s · 256MB · 2 个附加源文件"},
        {&builtin("stress"), true, "1.00s · 256MB · 2 extra sources"},
        {&custom, false, "3s · 文件读写 · 1 个附加源文件 · 2 组样例"},
        {&custom, true, "3s · File I/O · 1 extra sources · 2 samples"},
        {&empty, false, ""},
    };
    for (const auto& c : cases) {
        // The language has to be set before the call, since the same template is summed up in
        // Chinese and in English.
        english(c.english);
        EXPECT_EQ(mrw::templatePropsSummary(*c.t), c.summary);
    }
}

TEST_F(templateHome, LoadingCustomTemplates) {
    // The unknown member "other" must not stop the rest of the file from loading.
    putTemplate("zeta", R"({"id":"zeta","name":"Zeta","source":"int main(){}\n","props":{"time_limit":"2"},)"
                        R"("files":{"gen.cpp":"g"},"samples":[{"in":"1\n","out":"2\n"}],"other":42})");
    putTemplate("only-source", R"({"source":"x"})");         // id and name from the folder
    putTemplate("blank-name", R"({"id":"bn","name":"  "})");  // the folder names it; the file's id stays
    putTemplate("broken", R"({"name": )");                    // not JSON
    // Valid JSON, but props is a list where an object is needed; the whole template is dropped,
    // not just its props.
    putTemplate("wrong-type", R"({"name":"W","props":["x"]})");
    putTemplate("list", R"(["not an object"])");
    putTemplate("IO", R"({"id":"own","name":"Mine"})");  // the file's id counts, not the folder's name
    putTemplate("claims-io", R"({"id":"io","name":"Claims"})");  // a built-in id in the file shadows
    // This is the Chinese label of the built-in blank template, so the name alone hides it
    // although the id, taken from the folder, is free.
    putTemplate("shadow-name", R"({"name":"空白"})");
    // A folder without template.json and a plain file among the folders are both passed over
    // without an error.
    box.mkdir(box.profile() + "/templates/no-file");
    box.write(box.profile() + "/templates/plain-file", "{}");
    fs::create_directory_symlink(box.profile() + "/templates/zeta", box.profile() + "/templates/linked");

    // Byte order of the names: upper-case letters before lower-case ones; a linked folder is not read.
    EXPECT_EQ(customNames(), (std::vector<std::string>{"own|Mine", "zeta|Zeta", "bn|blank-name",
                                                       "only-source|only-source"}));
    auto all = mrw::loadCustomTemplates();
    // Index 1 relies on the order checked just above, where own comes first and zeta second.
    const auto& z = all[1];
    EXPECT_EQ(z.Source, "int main(){}\n");
    EXPECT_EQ(z.Props, (std::map<std::string, std::string>{{"time_limit", "2"}}));
    EXPECT_EQ(z.Files.at("gen.cpp"), "g");
    ASSERT_EQ(z.Samples.size(), 1u);
    EXPECT_EQ(z.Samples[0].In + z.Samples[0].Out, "1\n2\n");

    // In English the built-in label is "Blank", so the Chinese name no longer shadows it.
    english(true);
    putTemplate("shadow-name", R"({"name":"空白"})");
    // Differs from the English label "Blank" only in case, and is still left out, so names are
    // compared without regard to case.
    putTemplate("shadow-en", R"({"name":"blank"})");
    EXPECT_EQ(customNames(), (std::vector<std::string>{"own|Mine", "zeta|Zeta", "bn|blank-name",
                                                       "only-source|only-source", "shadow-name|空白"}));
    // The built-in templates come first. Zeta is second among the five custom ones and sits at
    // index 6, so five built-ins fill 0 to 4, and 5 + 5 makes the 10 expected.
    auto every = mrw::allTemplates();
    ASSERT_EQ(every.size(), 10u);
    EXPECT_EQ(every[0].ID, "blank");
    EXPECT_EQ(every[6].ID, "zeta");
}

TEST_F(templateHome, SaveRefusalsAndIds) {
    struct tc {
        std::string name;
        bool english;
        std::string error;  // empty: saved under id
        std::string id;
    };
    // The plain word "unnamed" gets the same refusal as a name made of dots and blanks. The two
    // accepted names show that only the id is changed: slash, colon and question mark become
    // underscores there, while the name keeps them.
    const std::vector<tc> cases = {
        {"   ", false, "模板名称不能为空", ""},
        {"unnamed", false, "模板名称不能全是不合法字符", ""},
        {" ... ", false, "模板名称不能全是不合法字符", ""},
        {"空白", false, "模板名 空白 与内置模板重名，换一个", ""},
        {"Blank", true, "Template name Blank collides with a built-in one; pick another", ""},
        {"STRESS", false, "模板名 STRESS 与内置模板重名，换一个", ""},
        {"A/B", false, "", "A_B"},
        {"dp: knapsack?", false, "", "dp_ knapsack_"},
    };
    for (const auto& c : cases) {
        english(c.english);
        mrw::projectTemplate t;
        t.Name = c.name;
        t.Source = "src of " + c.name;
        auto r = mrw::saveCustomTemplate(t);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << r.error().Message;
            // The save writes the id it derived from the name back into the template passed to it.
            EXPECT_EQ(t.ID, c.id);
            EXPECT_TRUE(fs::exists(mrw::customTemplatePath(c.id)));
        } else {
            // Ends the test here if a bad name was accepted, before the error of a successful
            // result is read.
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().Message, c.error);
        }
    }
    english(false);
    // Only the two accepted names are listed, so a refused save leaves no template behind.
    EXPECT_EQ(customNames(), (std::vector<std::string>{"A_B|A/B", "dp_ knapsack_|dp: knapsack?"}));
    // The same id again replaces the template.
    mrw::projectTemplate again;
    // "A:B" turns into the id A_B, just as "A/B" did in the cases above, so this save lands in the
    // same folder and the count stays at 2.
    again.Name = "A:B";
    again.Source = "second";
    ASSERT_TRUE(mrw::saveCustomTemplate(again));
    auto all = mrw::loadCustomTemplates();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Name, "A:B");
    EXPECT_EQ(all[0].Source, "second");
}

TEST_F(templateHome, SavedFileForm) {
    mrw::projectTemplate t;
    // The caller's id has no effect: the folder and the id in the file both come from the name.
    t.ID = "ignored";
    t.Name = "Mine";
    t.Desc = "d";
    t.Source = "#include <x>\n";
    t.Props = {{"time_limit", "2"}, {"io_in", "{{name}}.in"}};
    t.Samples = {{"1\n", "1\n"}};
    ASSERT_TRUE(mrw::saveCustomTemplate(t));
    std::string path = box.profile() + "/templates/Mine/template.json";
    EXPECT_EQ(mrw::customTemplatePath("Mine"), path);
    EXPECT_EQ(box.read(path),
              "{\n"
              "  \"id\": \"Mine\",\n"
              "  \"name\": \"Mine\",\n"
              "  \"desc\": \"d\",\n"
              "  \"source\": \"#include \\u003cx\\u003e\\n\",\n"
              "  \"props\": {\n"
              "    \"io_in\": \"{{name}}.in\",\n"
              "    \"time_limit\": \"2\"\n"
              "  },\n"
              "  \"samples\": [\n"
              "    {\n"
              "      \"in\": \"1\\n\",\n"
              "      \"out\": \"1\\n\"\n"
              "    }\n"
              "  ]\n"
              "}\n");
    EXPECT_EQ(mode(path), 0644u);
    EXPECT_EQ(mode(box.profile() + "/templates/Mine"), 0755u);
    // It reads back as it was saved.
    auto back = mrw::loadCustomTemplates();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].Source, t.Source);
    EXPECT_EQ(back[0].Props, t.Props);
    EXPECT_TRUE(back[0].Files.empty());
}

TEST_F(templateHome, Deleting) {
    mrw::projectTemplate t;
    t.Name = "keep";
    ASSERT_TRUE(mrw::saveCustomTemplate(t));
    // After the first save t already carries the id "keep". The second save must still derive a
    // new id from the changed name, or it would overwrite the first template.
    t.Name = "gone";
    ASSERT_TRUE(mrw::saveCustomTemplate(t));
    // A file besides template.json must not make the deletion fail.
    box.write(box.profile() + "/templates/gone/extra.txt", "x");
    box.write(box.root() + "/outside/file", "x");
    struct tc {
        std::string id;
        bool ok;
        std::string error;
    };
    // Built-in ids are refused with a message of their own, and ids that are not a plain folder
    // name with another that quotes the id, so the single backslash in a\b shows up doubled. An id
    // that was never saved counts as deleted.
    const std::vector<tc> cases = {
        {"blank", false, "内置模板不能删除"},
        {"fileio", false, "内置模板不能删除"},
        {"", false, "模板标识不合法: \"\""},
        {".", false, "模板标识不合法: \".\""},
        {"..", false, "模板标识不合法: \"..\""},
        {"../outside", false, "模板标识不合法: \"../outside\""},
        {"a\\b", false, "模板标识不合法: \"a\\\\b\""},
        {"gone", true, ""},
        {"never-saved", true, ""},
    };
    for (const auto& c : cases) {
        auto r = mrw::deleteCustomTemplate(c.id);
        EXPECT_EQ(bool(r), c.ok) << c.id;
        if (!r) {
            EXPECT_EQ(r.error().Message, c.error);
        }
    }
    EXPECT_EQ(customNames(), std::vector<std::string>{"keep|keep"});
    EXPECT_TRUE(fs::exists(box.root() + "/outside/file"));
    // An empty id or "." joined to the templates path would mean the templates folder itself, so
    // it is checked to be still there.
    EXPECT_TRUE(fs::exists(box.profile() + "/templates"));
}

TEST_F(templateHome, DeletingByTheListedIdTakesOnlyThatFolder) {
    // The file claims the id of another template (which keeps it), and of a folder outside (no plain
    // folder name, so the folder names it); neither may be touched.
    putTemplate("mine", R"({"id":"victim","name":"Mine"})");
    putTemplate("victim", R"({"name":"Victim"})");
    putTemplate("escape", R"({"id":"../../outside","name":"Escape"})");
    box.write(box.root() + "/outside/keep", "x");
    // A template folder that is a link into elsewhere goes as a link.
    box.write(box.root() + "/linked-target/template.json", R"({"name":"Linked"})");
    fs::create_directory_symlink(box.root() + "/linked-target", box.profile() + "/templates/linked");

    std::vector<std::string> ids;
    for (const auto& t : mrw::loadCustomTemplates()) ids.push_back(t.ID);
    // Three folders and one link give two ids: "mine" is left out because its claimed id belongs
    // to another folder, "escape" falls back to its folder name, and the link is not read.
    EXPECT_EQ(ids, (std::vector<std::string>{"escape", "victim"}));
    for (const auto& id : ids) {
        // Left in place on purpose, so the checks below can show that deleting the other listed
        // template did not touch it.
        if (id == "victim") continue;
        ASSERT_TRUE(mrw::deleteCustomTemplate(id)) << id;
    }
    EXPECT_EQ(customNames(), std::vector<std::string>{"victim|Victim"});
    EXPECT_TRUE(fs::exists(box.profile() + "/templates/mine/template.json"));
    EXPECT_TRUE(fs::exists(box.root() + "/outside/keep"));
    // The link was not listed, but it can still be deleted by its folder name. Only the link goes;
    // the file in its target has to survive.
    ASSERT_TRUE(mrw::deleteCustomTemplate("linked"));
    EXPECT_FALSE(fs::is_symlink(box.profile() + "/templates/linked"));
    EXPECT_TRUE(fs::exists(box.root() + "/linked-target/template.json"));
}

TEST_F(templateHome, FromProject) {
    std::string dir = box.path("prob");
    box.write("prob/prob.cpp", "int main(){}\n");
    // Mixes settings a template takes over with ones that belong to this project alone, such as
    // its name, group, tag and remote problem.
    box.write("prob/.mrw/config",
              "name=Shown\ntime_limit= 2.5 \nmemory_limit=512\ncompiler=gcc\no2=0\ncflags=-DX\nio_mode=file\n"
              "io_in=\nspj=on\ngroup=g\ntag=t\nremote_base=https://oj.example\nremote_id=7\n");
    box.write("prob/gen.cpp", "gen");
    std::string big(65536, 'x');
    box.write("prob/1.in", "one");
    box.write("prob/1.out", "out-1");
    box.write("prob/1.ans", "ans-1");      // .ans is preferred
    box.write("prob/2.in", big + "x");     // 65,537 bytes: skipped
    box.write("prob/2.out", "o");
    box.write("prob/3.in", big);           // exactly 65,536: taken
    box.write("prob/3.out", "three");
    box.write("prob/4.in", "no answer");   // no expected output: skipped
    std::vector<std::string> ids = {"1", "2", "3", "4"};
    for (int i = 5; i <= 16; i++) {
        box.write("prob/" + std::to_string(i) + ".in", std::to_string(i));
        box.write("prob/" + std::to_string(i) + ".out", "o");
        ids.push_back(std::to_string(i));
    }
    mrw::project p{"Shown", dir};
    // The index lists 16 sample ids, more than a template takes, with unusable ones among the
    // first few.
    ASSERT_TRUE(mrw::writeIndex(p, ids));

    auto t = mrw::templateFromProject(p, "  Saved  ", true);
    ASSERT_TRUE(t) << t.error().Message;
    EXPECT_EQ(t->ID, "");
    EXPECT_EQ(t->Name, "Saved");
    EXPECT_EQ(t->Desc, "由项目另存");
    EXPECT_EQ(t->Source, "int main(){}\n");
    // The time limit arrives trimmed, the empty io_in is dropped, and name, spj, group, tag and
    // the remote settings are not carried over.
    EXPECT_EQ(t->Props, (std::map<std::string, std::string>{{"compiler", "gcc"},
                                                            {"cflags", "-DX"},
                                                            {"io_mode", "file"},
                                                            {"memory_limit", "512"},
                                                            {"o2", "0"},
                                                            {"time_limit", "2.5"}}));
    // The main source prob.cpp is already in Source, so it must not appear again among the extra
    // files.
    EXPECT_EQ(t->Files, (std::map<std::string, std::string>{{"gen.cpp", "gen"}}));
    // Of the 16 samples, 2 and 4 are skipped and at most ten are taken. Skipped ones do not use up
    // a place: the result holds 1, 3 and 5 to 12, which is why index 1 is sample 3 and index 9 is
    // sample 12.
    ASSERT_EQ(t->Samples.size(), 10u);
    EXPECT_EQ(t->Samples[0].In + "|" + t->Samples[0].Out, "one|ans-1");
    EXPECT_EQ(t->Samples[1].In.size(), 65536u);
    EXPECT_EQ(t->Samples[1].Out, "three");
    EXPECT_EQ(t->Samples[2].In, "5");
    EXPECT_EQ(t->Samples[9].In, "12");

    auto without = mrw::templateFromProject(p, "x", false);
    ASSERT_TRUE(without);
    EXPECT_TRUE(without->Samples.empty());

    english(true);
    EXPECT_EQ(mrw::templateFromProject(p, "x", false)->Desc, "Saved from a project");
    // The main source is required: without it the call gives an error naming the file instead of a
    // template with an empty source.
    fs::remove(dir + "/prob.cpp");
    EXPECT_EQ(mrw::templateFromProject(p, "x", false).error().Message, "Cannot read source file prob.cpp");
}

TEST_F(templateHome, ApplyKeepsExistingFiles) {
    std::string dir = box.path("p");
    // The project already has its own 1.in, so the template may add only the missing 1.out.
    box.write("p/1.in", "mine\n");
    ASSERT_TRUE(mrw::applyTemplateExtras(dir, builtin("io")));
    EXPECT_EQ(box.read("p/1.in"), "mine\n");
    EXPECT_EQ(box.read("p/1.out"), "3\n");
    EXPECT_EQ(mode(dir + "/1.out"), 0644u);

    mrw::projectTemplate bad;
    // Files is a map and is worked through in key order, so the bad name in the middle stops the
    // run after a.txt and before z.txt. What was written earlier is not rolled back. The
    // placeholder in a.txt becomes the folder's name, p.
    bad.Files = {{"a.txt", "{{name}} A"}, {"b/c.txt", "x"}, {"z.txt", "z"}};
    auto r = mrw::applyTemplateExtras(dir, bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "模板里的文件名不合法: b/c.txt");
    EXPECT_EQ(box.read("p/a.txt"), "p A");  // written before the bad name
    EXPECT_FALSE(box.exists("p/z.txt"));
}
