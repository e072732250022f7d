#pragma once
// A ZIP package (the container of Open XML files) read and edited through libzip. Reading
// checks every part against its directory entry and checksum, so a cut-off or damaged package
// is reported, never read past. Edits are kept until Save, which writes the whole package anew
// beside the file and renames it into place.
#include <cstdint>
#include <string>
#include <vector>

typedef struct zip zip_t;

class TztZipPackage {
public:
    static constexpr uint64_t MaxPart = 64ull << 20; // what a part of a presentation may unpack to

    // Opens the package for reading; with Editable also for Replace, Remove and Save.
    // Valid() tells whether the file is a complete ZIP package.
    explicit TztZipPackage(const std::string& Path, bool Editable = false);
    ~TztZipPackage(); // drops unsaved edits
    TztZipPackage(const TztZipPackage&) = delete;
    TztZipPackage& operator=(const TztZipPackage&) = delete;

    bool Valid() const { return zip_ != nullptr; }
    bool Has(const std::string& Name) const;
    // Every part name, in the package's order.
    std::vector<std::string> Parts() const;
    // The unpacked bytes of the named part, at most MaxSize of them. Throws std::runtime_error
    // with the reason when the part is missing, larger, or does not unpack to what its
    // directory entry promises.
    std::string Read(const std::string& Name, uint64_t MaxSize = MaxPart) const;

    // Gives the part Name the bytes Data (adding it when missing), or removes it; throws
    // std::runtime_error when the package is not open for editing.
    void Replace(const std::string& Name, const std::string& Data);
    void Remove(const std::string& Name);
    // Writes the edited package in place of the file; throws std::runtime_error when it cannot.
    void Save();

private:
    void CheckEditable() const;

    std::string path_;
    zip_t* zip_ = nullptr;
    bool editable_ = false;
};
