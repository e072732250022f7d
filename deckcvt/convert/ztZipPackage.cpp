/*
 * Reads, lists, replaces and removes the parts of a ZIP archive through one libzip handle. Changes
 * gather in that handle and reach the file only in Save, which also ends the object's use of the
 * archive. If Save is not reached or fails, the destructor discards the changes. A null zip_ means
 * that opening failed or Save is done, and the methods test for it.
 */
#include "deckcvt/convert/ztZipPackage.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <zip.h>

TztZipPackage::TztZipPackage(const std::string& Path, bool Editable) : path_(Path), editable_(Editable)
{
    int error = 0;
    // ZIP_CHECKCONS adds libzip's stricter consistency checks, so an archive with contradictory
    // headers fails to open and leaves zip_ null.
    zip_ = zip_open(Path.c_str(), ZIP_CHECKCONS | (Editable ? 0 : ZIP_RDONLY), &error);
}

TztZipPackage::~TztZipPackage()
{
    if (zip_)
        zip_discard(zip_);
}

bool TztZipPackage::Has(const std::string& Name) const
{
    // Raw encoding compares the name's bytes as they are stored, without converting character
    // sets.
    return zip_ && zip_name_locate(zip_, Name.c_str(), ZIP_FL_ENC_RAW) >= 0;
}

std::vector<std::string> TztZipPackage::Parts() const
{
    std::vector<std::string> names;
    const zip_int64_t count = zip_ ? zip_get_num_entries(zip_, 0) : 0;
    // The count includes entries deleted since opening; libzip gives no name for those, so they
    // are skipped.
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW))
            names.emplace_back(name);
    return names;
}

std::string TztZipPackage::Read(const std::string& Name, uint64_t MaxSize) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (!zip_ || zip_stat(zip_, Name.c_str(), ZIP_FL_ENC_RAW, &st) != 0)
        throw std::runtime_error("it has no part \"" + Name + "\"");
    // Checked before the buffer is allocated, so an entry's stated size cannot ask for more than
    // MaxSize allows.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > MaxSize)
        throw std::runtime_error("its part \"" + Name + "\" is too large");
    zip_file_t* part = zip_fopen(zip_, Name.c_str(), ZIP_FL_ENC_RAW);
    if (!part)
        throw std::runtime_error("its part \"" + Name + "\" cannot be unpacked");
    // One byte more than promised tells a part that unpacks longer than its entry says.
    std::string data(static_cast<size_t>(st.size) + 1, '\0');
    zip_int64_t total = 0;
    bool failed = false;
    while (total < static_cast<zip_int64_t>(data.size())) {
        // libzip compares the checksum when the part's end is reached; a mismatch is a read error.
        const zip_int64_t got = zip_fread(part, data.data() + total, data.size() - static_cast<size_t>(total));
        failed = got < 0;
        if (got <= 0)
            break;
        total += got;
    }
    zip_fclose(part);
    // With a stated size of 100 the buffer holds 101 bytes: a total of 99 or 101 fails, and only
    // 100 passes.
    if (failed || total != static_cast<zip_int64_t>(st.size))
        throw std::runtime_error("its part \"" + Name + "\" does not match its checksum");
    data.resize(static_cast<size_t>(st.size));
    return data;
}

void TztZipPackage::CheckEditable() const
{
    if (!zip_ || !editable_)
        throw std::runtime_error("the package \"" + path_ + "\" is not open for changes");
}

void TztZipPackage::Replace(const std::string& Name, const std::string& Data)
{
    CheckEditable();
    // libzip keeps the buffer until Save; it gets a copy of its own to free.
    void* copy = Data.empty() ? nullptr : malloc(Data.size());
    if (copy)
        memcpy(copy, Data.data(), Data.size());
    // The last argument lets libzip free the copy with the source. If no source is made, the copy
    // is still owned here; once one exists, freeing the source frees both.
    zip_source_t* source = zip_source_buffer(zip_, copy, Data.size(), 1);
    if (!source) {
        free(copy);
        throw std::runtime_error("the part \"" + Name + "\" cannot be stored: " + zip_strerror(zip_));
    }
    if (zip_file_add(zip_, Name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        throw std::runtime_error("the part \"" + Name + "\" cannot be stored: " + zip_strerror(zip_));
    }
}

void TztZipPackage::Remove(const std::string& Name)
{
    CheckEditable();
    const zip_int64_t index = zip_name_locate(zip_, Name.c_str(), ZIP_FL_ENC_RAW);
    // A name that is not in the archive is no error.
    if (index >= 0 && zip_delete(zip_, static_cast<zip_uint64_t>(index)) != 0)
        throw std::runtime_error("the part \"" + Name + "\" cannot be removed: " + zip_strerror(zip_));
}

void TztZipPackage::Save()
{
    CheckEditable();
    if (zip_close(zip_) != 0)
        throw std::runtime_error("the package \"" + path_ + "\" cannot be written: " + zip_strerror(zip_));
    // A successful zip_close has freed the handle, so the destructor must not discard it again.
    // After a failure the handle is still valid and stays for the destructor.
    zip_ = nullptr;
}
