#pragma once
// What happens to a converted file after the office engine has saved it to the temporary
// target and before it is checked and put in place: steps that edit the written file to carry
// over what the engine dropped, each returning sentences about what could not be kept. The
// job's row shows the sentences; the job still counts as converted.
#include <functional>
#include <string>
#include <vector>

// One step: Source is the file the engine read, WrittenTarget the file it wrote (with the
// target's extension), Target the name the job puts it in place as. Returns the sentences for the
// row; throws std::runtime_error, failing the job, when it damaged or could not edit the written
// file.
using TztAfterSaveStep = std::function<std::vector<std::string>(
    const std::string& Source, const std::string& WrittenTarget, const std::string& Target)>;

class TztAfterSave {
public:
    // The steps every conversion takes, in order.
    static std::vector<TztAfterSaveStep> StandardSteps();

    explicit TztAfterSave(std::vector<TztAfterSaveStep> Steps = StandardSteps());

    // Runs every step in order and gathers their sentences; without Target the written file is
    // the target itself.
    std::vector<std::string> Run(const std::string& Source, const std::string& WrittenTarget,
                                 const std::string& Target = std::string()) const;

private:
    std::vector<TztAfterSaveStep> steps_;
};
