#pragma once
// What keeps a host from reaching beyond the conversion it serves: a network of its own and a
// memory limit. Both are set up by the host on itself before LibreOffice is loaded.

// Moves this process into new user and network namespaces, where no network but an unconfigured
// loopback exists. Must run while the process has one thread. Where the kernel does not let an
// unprivileged process do this, nothing changes.
void EnterOwnNetwork();

// Ends this process with OfficeHostOutOfMemoryExit once its private memory passes LimitMiB:
// a thread watches the resident size, and allocations beyond a hard ceiling above the limit
// fail into the same exit.
void LimitMemory(long LimitMiB);
