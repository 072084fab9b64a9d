#pragma once
// How the two programs tell their console the outcome, and why on standard error.
#include <cstdint>
#include <string>
#include <vector>

#include "companions/showtransfer/ShowTransferCommandLine.h"

// Posts WM_SHOW_TRANSFER_RESULT (result, argument) to the console's UI thread uiThreadId.
void PostShowTransferResult(uint32_t uiThreadId, uint32_t result, int64_t argument = 0);

// One line "<program>: <text>" on standard error.
void LogTransfer(const char* program, const std::string& text);

// Parses the six arguments into commandLine; false, with the reason on standard error, when the
// program must end with exit code 1.
bool TakeShowTransferCommandLine(const char* program, const std::vector<std::string>& arguments,
                                 ShowTransferCommandLine& commandLine);
