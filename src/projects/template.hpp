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
std::vector<projectTemplate> loadCustomTemplates();
std::vector<projectTemplate> allTemplates();
std::optional<projectTemplate> findTemplate(const std::string& key);
std::string templateNames();
// "{{name}}" replaced by the code name.
std::string renderTemplateText(const std::string& text, const std::string& code);
// Writes the extra files and samples into dir; existing files are never overwritten.
Status applyTemplateExtras(const std::string& dir, const projectTemplate& t);

}  // namespace mrw
