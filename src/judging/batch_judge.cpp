/*
 * Judges one project from start to end and returns the outcome as a value: sample index, source,
 * compile, checker, then the samples and the history. A step that cannot go on puts its reason
 * into ErrText and returns at once, so Passed and Total stay 0 and no history is added. The stop
 * predicate is asked once before compiling and then handed to the evaluation of the samples; the
 * compile takes none.
 */
#include "judging/batch_judge.hpp"

#include "base/files.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "judging/checker.hpp"
#include "judging/compile.hpp"
#include "judging/history.hpp"
#include "projects/sample.hpp"

namespace mrw {

std::string batchResult::score() const {
    if (!ErrText.empty()) return ErrText;
    return std::to_string(Passed) + "/" + std::to_string(Total);
}

batchResult judgeProjectHeadless(const project& p, const stopPredicate& stop) {
    batchResult res;
    res.Name = p.Name;
    res.Dir = p.Dir;
    auto settings = cfg(p);
    auto ids = readIndex(p);
    if (ids.empty()) {
        res.ErrText = tr("没有登记样例");
        return res;
    }
    if (!fileExists(sourcePath(p))) {
        res.ErrText = tr("找不到源码");
        return res;
    }
    if (stop && stop()) {
        res.ErrText = tr("已停止");
        return res;
    }
    // A return between here and appendHistory still waits for the draft's thread, which its
    // destructor joins.
    historyDraft draft(p);  // made ready while the program compiles and runs
    if (!compileProjectTo(sourcePath(p), exePath(p), settings).OK) {
        res.ErrText = tr("编译失败");
        return res;
    }
    auto checker = prepareChecker(p, settings);
    if (!checker.OK) {
        res.ErrText = tr("checker 编译失败");
        return res;
    }
    auto limits = judgeLimits(settings);
    auto report = evalSamples({.FeederStop = stop, .ExePath = exePath(p), .Dir = p.Dir, .Index = ids,
                               .Threads = judgeThreads(settings), .TimeLimit = limits.TimeLimit,
                               .MemLimit = limits.MemLimit, .FileIO = fileIOFromProps(settings, codeName(p)),
                               .Checker = checker.Path, .Stopped = stop});
    (void)appendHistory(p, report, &draft);  // a judge run never fails because of its history
    res.Passed = passed(report);
    res.Total = static_cast<int>(report.Points.size());
    return res;
}

}  // namespace mrw
