#pragma once
// Types shared by the option store, the batch and the converters.
#include <functional>
#include <memory>

class TztBatch;
class TztConvertor;
struct TztNode;

// What to do when a target file already exists.
enum TztOverwriteMode { omOverwrite, omRename, omSkip };

// An operation bound to its receiver, called with the batch and one of its jobs.
using TztNodeEvent = std::function<void(TztBatch& Sender, TztNode& Node)>;

// Stands for the converter's virtual constructor: builds a worker (and, through it, the rest
// of the chain) on a batch with the per-job event and the number of workers still to build.
using TztConvertorClass =
    std::function<std::shared_ptr<TztConvertor>(TztBatch& Batch, const TztNodeEvent& Callback, int Count)>;
