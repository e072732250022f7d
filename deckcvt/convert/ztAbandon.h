#pragma once
// Ending the jobs in hand at once, for a program that cannot wait for them (a second stop
// signal, workers that outlive the shut-down's wait): every office host is killed first, so that
// nothing writes any more, then the jobs' temporary targets and the temporary files the office
// engine was writing beside them are removed. None of those jobs' results is put in place
// afterwards. Not for signal handlers: it takes locks.
#include <string>
#include <sys/types.h>

void AbandonJobsInHand();

// Whether Name is a temporary file the office engine of process Host writes beside a file it
// saves: LibreOffice names them "lu", the process id, a token of up to six letters and digits,
// and ".tmp".
bool IsEngineTemporary(const std::string& Name, pid_t Host);
