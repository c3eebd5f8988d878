// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Exceptions of the database component, with their fixed texts.

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

class EQDBError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class EQDBListError : public EQDBError {
  public:
    using EQDBError::EQDBError;
};
class EQDBFileError : public EQDBError {
  public:
    using EQDBError::EQDBError;
};
class EQDBIndexError : public EQDBError {
  public:
    using EQDBError::EQDBError;
};
class EQDBInvalidPW : public EQDBError {
  public:
    using EQDBError::EQDBError;
};
class EQDBNoCompress : public EQDBError {
  public:
    using EQDBError::EQDBError;
};
class EQDBBadKey : public EQDBError {
  public:
    using EQDBError::EQDBError;
};

class EQDBOutOfBounds : public EQDBIndexError {
  public:
    using EQDBIndexError::EQDBIndexError;
};
class EQDBNoData : public EQDBIndexError {
  public:
    using EQDBIndexError::EQDBIndexError;
};
class EQDBReadOnly : public EQDBIndexError {
  public:
    using EQDBIndexError::EQDBIndexError;
};
class EQDBNoFile : public EQDBIndexError {
  public:
    using EQDBIndexError::EQDBIndexError;
};

class EQDBFieldError : public EQDBError {
  public:
    using EQDBError::EQDBError;
};
class EQDBConvertError : public EQDBError {
  public:
    using EQDBError::EQDBError;
};
class EQDBKeyError : public EQDBError {
  public:
    using EQDBError::EQDBError;
};

// A memory stream that holds fewer bytes than a read asks for.
class EStreamReadError : public std::runtime_error {
  public:
    EStreamReadError() : std::runtime_error("Stream read error") {}
};

// A list position outside the list.
class EListIndexError : public std::runtime_error {
  public:
    explicit EListIndexError(int index)
        : std::runtime_error("List index out of bounds (" + std::to_string(index) + ")") {}
};

// Message texts; `%s` is filled with the argument.
inline constexpr const char* kMsgNotValid = "The file %s is not a valid QDB file";
inline constexpr const char* kMsgInvalidPW = "The password you have provided is invalid";
inline constexpr const char* kMsgIndexFull = "Not enough memory to extend the index to %s";
inline constexpr const char* kMsgNoFile = "Illegal operation - no file assigned";
inline constexpr const char* kMsgEmpty = "File %s is empty";
inline constexpr const char* kMsgOutOfBounds = "The list index is out of bounds";
inline constexpr const char* kMsgReadOnly = "%s is marked as read-only";
inline constexpr const char* kMsgBadKey = "The key '%s' does not exist";
inline constexpr const char* kMsgNoTemp = "Could not create a necessary temporary file";
inline constexpr const char* kMsgDuplicate = "Duplicate keys are not allowed";
inline constexpr const char* kMsgNoMemory = "Insufficient memory to compress or expand";
inline constexpr const char* kMsgFieldProblem = "problem with fields";
inline constexpr const char* kMsgNoSuchField = "index doesn't correspond to a field";
inline constexpr const char* kMsgNotValidValue = "%s is not a valid value";
inline constexpr const char* kMsgNoOnKey = "Cannot store data unless an OnKey handler is assigned";

// `text` with its first "%s" replaced by `arg`.
std::string qdbFormat(std::string_view text, std::string_view arg);

// The component's file-error routine: -2 missing file, -3 drive not ready, -4 no handles,
// -5 file in use, -101 drive full, -1 the given message, anything else "Unidentified problem".
EQDBFileError qdbFileError(int code, std::string_view fileName, std::string_view message = {});

}  // namespace velmora
