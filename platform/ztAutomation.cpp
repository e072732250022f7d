/*
 * Keeps a process-wide table from class identifier to server factory, with one mutex around each
 * access to it.
 */
#include "platform/ztAutomation.h"

#include <map>
#include <mutex>

namespace {

std::mutex tableLock;

std::map<std::string, TztOleServerFactory>& ClassTable()
{
    static std::map<std::string, TztOleServerFactory> table;
    return table;
}

} // namespace

void RegisterOleClass(const std::string& ClassId, TztOleServerFactory Factory)
{
    std::lock_guard<std::mutex> lock(tableLock);
    ClassTable()[ClassId] = std::move(Factory);
}

void UnregisterOleClass(const std::string& ClassId)
{
    std::lock_guard<std::mutex> lock(tableLock);
    ClassTable().erase(ClassId);
}

std::unique_ptr<TztOleServer> CreateOleServer(const std::string& ClassId)
{
    TztOleServerFactory factory;
    {
        std::lock_guard<std::mutex> lock(tableLock);
        const auto it = ClassTable().find(ClassId);
        if (it == ClassTable().end())
            throw EOleError("Class not registered: " + ClassId);
        // Copied so that the factory runs after the lock is released: a slow one holds up nobody,
        // and one that uses the table itself does not deadlock.
        factory = it->second;
    }
    return factory();
}
