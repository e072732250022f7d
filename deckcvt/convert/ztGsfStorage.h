#pragma once
// A compound file (the container of ".ppt" files and of VBA projects) read through libgsf, from a
// file or from bytes in memory: its streams and storages by path ("VBA/dir").
#include <memory>
#include <string>
#include <vector>

class TztGsfStorage {
public:
    // Throws std::runtime_error with the reason when the file or bytes are not a compound file.
    static TztGsfStorage FromFile(const std::string& Path);
    static TztGsfStorage FromBytes(std::string Bytes);
    ~TztGsfStorage();
    TztGsfStorage(TztGsfStorage&&) noexcept;
    TztGsfStorage& operator=(TztGsfStorage&&) noexcept;

    bool HasStream(const std::string& Path) const;
    // The whole stream at Path, at most MaxSize bytes; throws std::runtime_error when it is missing,
    // larger or unreadable.
    std::string ReadStream(const std::string& Path, size_t MaxSize = 256u << 20) const;
    // The names of the entries (streams and storages) in the storage at Path ("" the root); none when
    // there is no such storage.
    std::vector<std::string> Children(const std::string& Path) const;

private:
    struct TztState;
    explicit TztGsfStorage(std::unique_ptr<TztState> State);
    std::unique_ptr<TztState> state_;
};
