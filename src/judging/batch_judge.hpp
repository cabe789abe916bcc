#pragma once
// Judging one project completely without printing: compile, checker, every registered sample, history.
#include <string>

#include "judging/judge.hpp"
#include "projects/project.hpp"

namespace mrw {

struct batchResult {
    std::string Name;
    std::string Dir;
    int Passed = 0;
    int Total = 0;
    std::string ErrText;

    bool OK() const { return ErrText.empty(); }
    std::string score() const;
};

batchResult judgeProjectHeadless(const project& p, const stopPredicate& stop);

}  // namespace mrw
