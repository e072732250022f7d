#pragma once
// The result list lViewer: one row per job of the current batch, at the job's index, with the
// job's status image, its source file and the result of its conversion.
//
// Rows come from several threads (the batch's search thread, the workers, the main thread).
// Every row operation is put, in call order, into one locked queue; the GUI thread applies the
// queue in batches: a call from another thread posts at most one flush at a time, and a flush
// takes everything pending, changes the existing rows in place and inserts all new rows as one
// range. A call on the GUI thread applies the queue at once. No caller ever waits for the GUI
// thread, so a thread may call in while holding the batch's job-list lock.
//
// Drops: the view accepts dropped files and hands their local paths, in the order given, to
// the filesDropped signal; the main window decides what to do with them.
// Context menu: the policy is Qt::CustomContextMenu; connect customContextMenuRequested (the
// position is in viewport coordinates) to show the window's menu.
#include <QStringList>
#include <QTreeView>

#include <mutex>
#include <string>
#include <vector>

class TztBatch;
struct TztNode;
class TztResultModel;

class TztResultList : public QTreeView {
    Q_OBJECT
public:
    explicit TztResultList(QWidget* parent = nullptr);
    ~TztResultList() override;

    // Any thread. The batch's job-added handler: ShowQueueItem with the job's file.
    void BatchItemAdded(TztBatch& Batch, TztNode& Node);
    // Any thread. The row at the job's index gets the job's status as its image; when there is
    // no such row yet, a new row for `File` is made there. Returns the row's index. Applied on
    // the GUI thread (at once when called there).
    int ShowQueueItem(const std::string& File, TztBatch& Batch, TztNode& Node);
    // Any thread (a worker). ShowQueueItem, then the row's texts become the job's file and its
    // message and its image the job's status.
    void FileConverted(TztBatch& Batch, TztNode& Node);

    // GUI thread only.
    void Clear();            // removes every row and drops the changes not applied yet
    Q_INVOKABLE void Flush(); // applies every pending change now
    // The row of a job a worker has taken shows the converting mark while it still waits.
    void MarkConverting(int Index);
    int RowCount() const;
    // Column 0 is the image column (its text is always empty), 1 the file, 2 the result, as
    // the log writes them.
    std::string RowText(int Row, int Column) const;
    int RowImage(int Row) const;
    // The source file (first text) of the current selected row; empty when no row is selected.
    std::string SelectedSourceFile() const;
    // Writes every row as "[Status] => file => result" with CR LF, replacing the file. Throws
    // std::runtime_error naming the file when it cannot be written.
    void SaveResultList(const std::string& Path);
    // The selected rows that are shown, as log lines, each followed by LF.
    std::string SelectedLogLines() const;
    std::vector<std::string> FailedFiles() const; // the source files of the failed rows
    void ShowFailedOnly(bool FailedOnly);          // hides every other row, or shows all again

signals:
    void filesDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct TztRowChange {
        int Index;
        std::vector<std::string> Texts; // the row's texts, from the file column on (names may hold line breaks)
        int Status;
        bool SetsTexts;                 // false: Texts fill only a row not shown yet
    };
    void Enqueue(TztRowChange Change);
    std::string RowLogLine(int Row) const;

    TztResultModel* model_;
    std::mutex pendingLock_;
    std::vector<TztRowChange> pending_;
    bool flushPosted_ = false;
};
