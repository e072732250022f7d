#pragma once
// Ending the jobs in hand at once, for a program that cannot wait for them (a second stop
// signal, workers that outlive the shut-down's wait): every office host is killed first, so that
// nothing writes any more, then the jobs' temporary targets and the temporary files the office
// engine was writing beside them are removed. None of those jobs' results is put in place
// afterwards. Not for signal handlers: it takes locks.
void AbandonJobsInHand();
