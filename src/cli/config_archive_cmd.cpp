// config export / import: configuration archives are not part of this build yet.
#include "cli/commands.hpp"
#include "cli/term.hpp"
#include "projects/i18n.hpp"

namespace mrw {

void cmdConfigExport(const args_t&) { fatal("%s", tr("配置归档尚不可用")); }
void cmdConfigImport(const args_t&) { fatal("%s", tr("配置归档尚不可用")); }

}  // namespace mrw
