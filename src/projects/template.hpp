#pragma once
// Project templates: the five built-ins and the custom ones under the profile folder's "templates".
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace mrw {

struct templateSample {
    std::string In, Out;
};

struct projectTemplate {
    std::string ID;
    std::string Folder;  // a custom template's folder under "templates"; empty for the built-in ones
    std::string Name;
    std::string Desc;
    std::string Source;
    std::map<std::string, std::string> Props;
    std::map<std::string, std::string> Files;
    std::vector<templateSample> Samples;
};

std::vector<projectTemplate> builtinTemplates();
std::string templateLabel(const projectTemplate& t);
std::string templateDesc(const projectTemplate& t);
// One line for the window's template caption: limits, file I/O, extra sources, samples.
std::string templatePropsSummary(const projectTemplate& t);
// templates/<id>/template.json in the profile folder.
std::string customTemplatePath(const std::string& id);
// The valid custom templates by name; unreadable files and those that shadow a built-in are left out.
// The id is the file's "id" when that is a plain folder name, else the folder's name; of templates that
// claim one id, only the one in the folder of that name (else the first folder) is kept.
std::vector<projectTemplate> loadCustomTemplates();
// True when the id is a built-in id, or the name a built-in label in the current language (any case).
bool shadowsBuiltin(const projectTemplate& t);
// Sets t.ID from the name and writes templates/<id>/template.json, replacing one of the same id.
Status saveCustomTemplate(projectTemplate& t);
// Deletes the folder of the listed custom template of that id; an id no template has names the folder.
Status deleteCustomTemplate(const std::string& id);
struct project;
// A template made from a project's source, build settings, gen.cpp/brute.cpp and (optionally) samples.
Result<projectTemplate> templateFromProject(const project& p, const std::string& name, bool withSamples);
std::vector<projectTemplate> allTemplates();
std::optional<projectTemplate> findTemplate(const std::string& key);
std::string templateNames();
// "{{name}}" replaced by the code name.
std::string renderTemplateText(const std::string& text, const std::string& code);
// Writes the extra files and samples into dir; existing files are never overwritten.
Status applyTemplateExtras(const std::string& dir, const projectTemplate& t);

}  // namespace mrw
