#pragma once
#include <string>
#include <vector>

#include "platform/data_error.h"

namespace datatest {

// Writes a game file (into the user overlay).
void WriteGameFile(const std::string& gamePath, const std::string& bytes);

// Zeroes every table the data readers fill and resets the readers' globals.
void ClearTables();

// Captures data errors for the life of the object.
class ErrorCapture {
 public:
  ErrorCapture();
  ~ErrorCapture();
  const std::vector<platform::DataError>& errors() const { return errors_; }
  bool Mentions(const std::string& key) const;

 private:
  std::vector<platform::DataError> errors_;
};

}  // namespace datatest
