#include "platform/adoconnection.h"

#include <utility>

#include "platform/adoodbc.h"

namespace {

const char kSource[] = "AdoConnection";

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
    ++begin;
  }
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
    --end;
  }
  return text.substr(begin, end - begin);
}

std::string LowerKey(const std::string& key) {
  std::string lower = Trimmed(key);
  for (char& c : lower) {
    c = AsciiLower(c);
  }
  return lower;
}

AdoConnectionFactory& InstalledFactory() {
  static AdoConnectionFactory factory;
  return factory;
}

}  // namespace

AdoConnectionParams AdoParseConnectionString(const std::string& connectionString) {
  AdoConnectionParams params;
  size_t start = 0;
  while (start <= connectionString.size()) {
    size_t end = connectionString.find(';', start);
    if (end == std::string::npos) {
      end = connectionString.size();
    }
    const std::string part = connectionString.substr(start, end - start);
    const size_t equals = part.find('=');
    if (equals != std::string::npos) {
      const std::string key = LowerKey(part.substr(0, equals));
      const std::string value = Trimmed(part.substr(equals + 1));
      if (key == "data source") {
        params.dataSource = value;
      } else if (key == "user id") {
        params.user = value;
      } else if (key == "password") {
        params.password = value;
      }
    }
    start = end + 1;
  }
  return params;
}

AdoConnection::~AdoConnection() = default;

void AdoConnection::SetMode(int32_t mode) {
  if (State() == adStateOpen) {
    throw AdoError(kAdoErrObjectOpen, "The mode cannot change while the connection is open.",
                   kSource);
  }
  mode_ = mode;
}

void AdoConnection::SetConnectionTimeout(int32_t seconds) {
  if (State() == adStateOpen) {
    throw AdoError(kAdoErrObjectOpen,
                   "The connection time-out cannot change while the connection is open.",
                   kSource);
  }
  connectionTimeout_ = seconds;
}

std::unique_ptr<AdoConnection> AdoCreateConnection() {
  const AdoConnectionFactory& factory = InstalledFactory();
  if (factory) {
    return factory();
  }
  return std::make_unique<AdoOdbcConnection>();
}

void AdoSetConnectionFactory(AdoConnectionFactory factory) {
  InstalledFactory() = std::move(factory);
}
