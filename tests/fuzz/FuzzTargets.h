#pragma once

#include <cstddef>
#include <cstdint>

// Properties that must hold for any input, checked on outside input of each kind: the
// site's answers, the settings file, the version descriptor, signature files and names
// made into file names. Each prints what broke and aborts when a property fails, so that
// libFuzzer keeps the input and the corpus replay test fails on it. All return 0.
int FuzzMakeFileName(const uint8_t* data, size_t size);
int FuzzIniDocument(const uint8_t* data, size_t size);
int FuzzDescriptor(const uint8_t* data, size_t size);
int FuzzMinisign(const uint8_t* data, size_t size);
int FuzzSiteAnswer(const uint8_t* data, size_t size);

struct FuzzTarget {
    const char* name;  // also the folder of its corpus
    int (*run)(const uint8_t* data, size_t size);
};
extern const FuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;
