/*
 * Plays scripted results and failures through the ordinary connection and recordset interfaces,
 * and logs what it was asked. The source, its connections and their recordsets share one Script,
 * so settings made on the source affect connections that already exist. Each connection also
 * shares a FakeLink with its recordsets, which carries the open and lost flags and the latest
 * errors between them. A recordset's Execute takes a result from the script, and Fetch then hands
 * out its rows one by one.
 */
#include "platform/adofake.h"

#include <algorithm>
#include <utility>

namespace {

const char kSource[] = "AdoFake";

// open and lost are separate because a dropped link still reports as open until someone closes it.
struct FakeLink {
  bool open = false;
  bool lost = false;
  AdoErrors errors;
};

AdoErrors LostLinkErrors() { return {AdoFakeError("08S01", "Communication link failure")}; }

}  // namespace

struct AdoFakeSource::Script {
  struct Rule {
    std::string match;
    AdoFakeResult result;
    // Negative means unlimited, zero means spent, and a positive count goes down by one with each
    // match.
    int32_t uses;
  };

  std::vector<Rule> rules;
  AdoFakeResult defaultResult;
  bool hasDefault = false;
  int32_t connectFailures = 0;
  AdoErrors connectErrors;
  std::vector<AdoFakeOpen> opens;
  std::vector<AdoFakeCommand> commands;
  int32_t closes = 0;
  AdoIdentifierCase bareCase = adIdentifierCaseUnknown;
  AdoIdentifierCase quotedCase = adIdentifierCaseUnknown;
  // Weak, so the list does not keep the link of a destroyed connection alive.
  std::vector<std::weak_ptr<FakeLink>> links;

  // Returns a copy of the first live rule's result. With a one-use rule followed by an unlimited
  // one for the same text, the first call gets the former and later calls the latter.
  AdoFakeResult Take(const std::string& text) {
    for (Rule& rule : rules) {
      // Searching for an empty match succeeds at position 0, which makes such a rule a catch-all.
      if (rule.uses != 0 && text.find(rule.match) != std::string::npos) {
        if (rule.uses > 0) {
          --rule.uses;
        }
        return rule.result;
      }
    }
    if (hasDefault) {
      return defaultResult;
    }
    AdoFakeResult missing;
    missing.openErrors = {AdoFakeError("42S02", "no result scripted for: " + text)};
    return missing;
  }
};

namespace {

using Script = AdoFakeSource::Script;

class FakeRecordset : public AdoRecordset {
 public:
  FakeRecordset(std::shared_ptr<Script> script, std::shared_ptr<FakeLink> link)
      : script_(std::move(script)), link_(std::move(link)) {}
  ~FakeRecordset() override { Finish(); }

 protected:
  // A closed connection throws before anything is logged, whereas a command that fails on a lost
  // link or by script is still logged.
  bool Execute(const std::string& source, std::vector<AdoColumn>* columns) override {
    if (!link_->open) {
      throw AdoError(kAdoErrObjectClosed, "The operation is not allowed: the connection is closed.",
                     "AdoRecordset");
    }
    AdoFakeCommand command;
    command.text = source;
    command.cursorLocation = CursorLocation();
    command.requestedCursorType = RequestedCursorType();
    command.cursorType = CursorType();
    command.lockType = LockType();
    script_->commands.push_back(command);
    link_->errors.clear();
    // Tested before Take, so a command on a dead link does not use up a scripted rule.
    if (link_->lost) {
      Fail(LostLinkErrors());
    }
    result_ = script_->Take(source);
    if (!result_.openErrors.empty()) {
      if (result_.losesConnection) {
        link_->lost = true;
      }
      Fail(result_.openErrors);
    }
    *columns = result_.columns;
    // Starts again at the first row, since the same recordset may be executed more than once.
    next_ = 0;
    return true;
  }

  bool Fetch(std::vector<AdoCell>* row) override {
    if (!link_->open) {
      Fail({AdoFakeError("08003", "Connection not open")});
    }
    // This comes before the end-of-rows test, so with three rows a failAtRow of 3 fails the fourth
    // fetch instead of ending the data. next_ does not advance, so another fetch would fail again.
    if (result_.failAtRow >= 0 && next_ == static_cast<size_t>(result_.failAtRow)) {
      if (result_.losesConnection) {
        link_->lost = true;
      }
      Fail(result_.fetchErrors.empty() ? LostLinkErrors() : result_.fetchErrors);
    }
    if (next_ >= result_.rows.size()) {
      return false;
    }
    *row = result_.rows[next_++];
    return true;
  }

  void Finish() noexcept override {}

  int64_t SnapshotRecordCount(int64_t rowCount) const override {
    // A scripted -1 is a set value and is passed on as it is; the real row count stands in when
    // nothing was set.
    return result_.recordCount ? *result_.recordCount : rowCount;
  }

 private:
  // The records go on the link before the throw, so the connection's Errors() and the exception
  // carry the same list.
  [[noreturn]] void Fail(const AdoErrors& errors) {
    link_->errors = errors;
    throw AdoError(errors, kSource);
  }

  std::shared_ptr<Script> script_;
  std::shared_ptr<FakeLink> link_;
  AdoFakeResult result_;
  size_t next_ = 0;
};

class FakeConnection : public AdoConnection {
 public:
  explicit FakeConnection(std::shared_ptr<Script> script)
      : script_(std::move(script)), link_(std::make_shared<FakeLink>()) {
    // Registered at creation, not at Open, so LoseConnection can reach the link whenever it is
    // opened later.
    script_->links.push_back(link_);
  }
  // Recordsets may still hold the link; clearing the flag makes them find the connection closed.
  ~FakeConnection() override { link_->open = false; }

  int32_t State() const override { return link_->open ? adStateOpen : adStateClosed; }

  void Open(const std::string& dataSource, const std::string& user, const std::string& password,
            int32_t /*options*/) override {
    if (link_->open) {
      throw AdoError(kAdoErrObjectOpen, "The connection is already open.", "AdoConnection");
    }
    AdoFakeOpen open;
    open.dataSource = dataSource;
    open.user = user;
    open.password = password;
    open.mode = Mode();
    open.connectionTimeout = ConnectionTimeout();
    open.commandTimeout = CommandTimeout();
    // Logged before a scripted failure is applied, so failed attempts appear in Opens() too, but
    // an Open on an already open connection does not.
    script_->opens.push_back(open);
    link_->errors.clear();
    if (script_->connectFailures > 0) {
      --script_->connectFailures;
      link_->errors = script_->connectErrors;
      throw AdoError(link_->errors, kSource);
    }
    link_->open = true;
    // A fresh Open is what makes a lost connection usable again.
    link_->lost = false;
  }

  void Close() override {
    if (!link_->open) {
      throw AdoError(kAdoErrObjectClosed, "The operation is not allowed: the connection is closed.",
                     "AdoConnection");
    }
    // Closing works on a lost link as well and counts as a close. The last errors stay readable
    // until the next Open or command clears them.
    ++script_->closes;
    link_->open = false;
    link_->lost = false;
  }

  const AdoErrors& Errors() const override { return link_->errors; }
  bool IsConnectionDead() const override { return link_->open && link_->lost; }
  AdoIdentifierCase IdentifierCase(bool quoted) const override {
    if (!link_->open) return adIdentifierCaseUnknown;
    return quoted ? script_->quotedCase : script_->bareCase;
  }

  std::unique_ptr<AdoRecordset> CreateRecordset() override {
    return std::make_unique<FakeRecordset>(script_, link_);
  }

 private:
  std::shared_ptr<Script> script_;
  std::shared_ptr<FakeLink> link_;
};

}  // namespace

AdoErrorRecord AdoFakeError(const std::string& sqlState, const std::string& message) {
  return AdoMakeErrorRecord(sqlState, 0, "[fake]" + message);
}

AdoFakeResult AdoFakeLostConnection() {
  AdoFakeResult result;
  result.openErrors = LostLinkErrors();
  result.losesConnection = true;
  return result;
}

AdoFakeSource::AdoFakeSource() : script_(std::make_shared<Script>()) {}

AdoFakeSource::~AdoFakeSource() = default;

// Rules are appended, so a narrow match must be added before a broader one that would also take
// its text.
void AdoFakeSource::AddResult(const std::string& match, AdoFakeResult result, int32_t uses) {
  script_->rules.push_back(Script::Rule{match, std::move(result), uses});
}

void AdoFakeSource::SetDefaultResult(AdoFakeResult result) {
  script_->defaultResult = std::move(result);
  script_->hasDefault = true;
}

void AdoFakeSource::FailConnects(int32_t count, AdoErrors errors) {
  // Replaces whatever count was still left from an earlier call.
  script_->connectFailures = count;
  script_->connectErrors = std::move(errors);
}

void AdoFakeSource::SetIdentifierCase(AdoIdentifierCase bare, AdoIdentifierCase quoted) {
  script_->bareCase = bare;
  script_->quotedCase = quoted;
}

void AdoFakeSource::LoseConnection() {
  for (const std::weak_ptr<FakeLink>& weak : script_->links) {
    if (std::shared_ptr<FakeLink> link = weak.lock()) {
      // A recordset can keep the link alive after its connection is gone, so a successful lock
      // does not prove that it is open.
      if (link->open) {
        link->lost = true;
      }
    }
  }
}

const std::vector<AdoFakeOpen>& AdoFakeSource::Opens() const { return script_->opens; }

const std::vector<AdoFakeCommand>& AdoFakeSource::Commands() const { return script_->commands; }

int32_t AdoFakeSource::CloseCount() const { return script_->closes; }

std::unique_ptr<AdoConnection> AdoFakeSource::CreateConnection() {
  return std::make_unique<FakeConnection>(script_);
}
