#pragma once
// The program's product profile, option store and project files, reached through one global.
// It adds nothing of its own: each part does its one job (see their headers).
#include "deckcvt/base/ztOptionStore.h"
#include "deckcvt/base/ztProductProfile.h"
#include "deckcvt/base/ztProjectFiles.h"

class TztProject : public TztProductProfile, public TztOptionStore, public TztProjectFiles {
public:
    TztProject() : TztProjectFiles(*this, *this) {}
};

// Created after App at start-up, freed before it.
extern TztProject* Project;
