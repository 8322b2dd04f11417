#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// Reading and arranging registry state for the tests, through the ANSI API as
// the driver writes it.

struct RegistryValue
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;

    // The data up to its first NUL.
    std::string Text() const;
    bool EndsWithNul() const { return !data.empty() && data.back() == 0; }
};

struct KeyCounts
{
    DWORD subkeys = 0;
    DWORD values = 0;
};

bool KeyExists(HKEY root, const std::string& path);
std::optional<RegistryValue> ReadValue(HKEY root, const std::string& path, const char* name);
// The value when it is a REG_DWORD of exactly 4 bytes.
std::optional<DWORD> ReadDword(HKEY root, const std::string& path, const char* name);
std::optional<KeyCounts> CountKeyContents(HKEY root, const std::string& path);

void CreateKey(HKEY root, const std::string& path, bool isVolatile = false);
void WriteValue(HKEY root, const std::string& path, const char* name, DWORD type, const void* data, DWORD size);
void WriteText(HKEY root, const std::string& path, const char* name, const std::string& text);
// Stores a REG_SZ without its terminating NUL, as careless programs do; the
// registry API would add one, so this goes below it.
void WriteUnterminatedText(HKEY root, const std::string& path, const std::string& text);
void DeleteTree(HKEY root, const std::string& path);

// The driver's class id as registration writes it, and the keys it writes.
extern const char kClassIdText[];
extern const char kClassKeyPath[];
extern const char kServerKeyPath[];
extern const char kAsioDriverKeyPath[];

// Checks both registrations, their value types and that nothing else is there.
void ExpectDriverRegistered(const std::string& lowerCaseServerPath);
void ExpectDriverNotRegistered();
