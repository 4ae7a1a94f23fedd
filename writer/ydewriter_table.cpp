/*
 * Writes the rows of one query as tab-separated lines, into a data file of its own or, in update
 * mode, straight into the update file that is already open. A caller starts a table, adds header
 * names and columns, and then writes it; the current title, file name, header and column list
 * carry the state between these calls. Writing opens the query, passes each row through an
 * optional filter and lets the columns write in list order, by getter or by command. A failure
 * while writing discards the output and is raised again with the file name and query text.
 */
#include <memory>

#include "foundation/xexception.h"
#include "foundation/xtextfile.h"
#include "writer/atomicfile.h"
#include "writer/ydewriter.h"

namespace {

XString Decimal(int32_t value) { return XString(static_cast<int>(value)); }

}  // namespace

void YDEWriter::StartTable(const XString& title, const XString& dataFileName) {
  // Comes first, so that when it throws, the title, file name and header list are still those of
  // the previous table.
  ThrowIfStopped();
  curTitle_ = title;
  curDataFileName_ = dataFileName;
  PutJobText(XString("Reading ") + title + "...");
  QelExpHeader* header = new QelExpHeader(title, dataFileName);
  // If Add throws, nothing else holds the new header, so it is deleted here. curHeader_ changes
  // only after the list holds it.
  try {
    tableHeaders_.Add(header);
  } catch (...) {
    delete header;
    throw;
  }
  curHeader_ = header;
}

// A non-null getter takes precedence: WriteTable then ignores both command and defaultValue.
void YDEWriter::AddColumn(DataAccessField* field, const XString& defaultValue, ValueGetter getter,
                          ExportColumnCommand command) {
  ExportColumn* column = new ExportColumn(field, defaultValue, getter, command);
  try {
    curColumns_.Add(column);
  } catch (...) {
    delete column;
    throw;
  }
}

// The two halves are independent: a null headerName or customName skips its half. Without a
// current header, a header name is dropped silently.
void YDEWriter::AddHeaderField(const char* headerName, const char* customName,
                               const char* customTitle, const char* customDirective,
                               const char* customFormat) {
  if (headerName && curHeader_) curHeader_->AddField(XString(headerName));
  if (customName) customFields_.AddField(customName, customTitle, customDirective, customFormat);
}

XPath YDEWriter::DataFilePath(const XString& dataFileName) const {
  XPath path(ydeFolder_);
  path.SetFileName(dataFileName);
  return path;
}

// Only logs. The columns stay in curColumns_, so the caller must empty it before the next table,
// or the old columns would be written again.
void YDEWriter::EndTable() { Log(8, "", XString("Finished ") + curTitle_ + " table/query."); }

// Returns the number of rows that passed the filter, not of line ends: a row X, line break, Y
// gives two line ends but counts as 1, and leadingLine is not counted.
int32_t YDEWriter::WriteTable(const XString& leadingLine, RowFilter rowFilter) {
  // The query is opened before the try block: a failure there reaches the caller as raised, with
  // no file created and an open update file kept.
  Log(8, "", "Opening Table");
  // A skipped table is not examined here: its first-row call finds no row.
  OpenTable(true);

  XTextFile dataFile('\t', "", "", "");
  Log(8, "", XString("Writing ") + curDataFileName_);
  int32_t lines = 0;
  XTextFile* target = nullptr;
  try {
    // The data file is written under a temporary name; the guard removes it
    // on failure, so the previous data file survives a failed table.
    std::unique_ptr<AtomicFile> guard;
    if (updateMode_) {
      Log(8, "", "Writing YDU File");
      // Thrown while target is still null, so the catch block below wraps the message but has no
      // update file to abandon.
      if (!updateFile_) ThrowError(0, "No update file is open.");
      target = updateFile_;
      if (curHeader_) curHeader_->WriteHeader(*target);
      Log(8, "", "Wrote Current Header");
    } else {
      Log(8, "", "Writing YDE File");
      guard.reset(new AtomicFile(dataFile, DataFilePath(curDataFileName_)));
      target = &dataFile;
      Log(8, "", "Opened YDE FIle");
    }

    if (!leadingLine.IsEmpty()) {
      target->WriteString(leadingLine);
      target->WriteLineEnd();
    }

    Log(8, "", "Generating YDE Entries");
    // Only the traced first line names its fields; made once, not for
    // every value of every row.
    XString fieldName;
    for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
      if (rowFilter && !(this->*rowFilter)()) continue;
      if (lines == 0) Log(8, "", "Generating First YDE Entry");
      ++lines;
      const bool trace = lines == 1;
      if (trace) Log(8, "", "Line Passed Filter");
      for (int32_t i = 0; i < curColumns_.Count(); ++i) {
        ExportColumn* column = static_cast<ExportColumn*>(curColumns_.At(i));
        // Getters take no arguments, so the column being written is made available to them here.
        curColumn_ = column;
        if (trace) {
          Log(8, "", "Getting curColumns field...");
          fieldName = column->FieldName();
          Log(9, "", XString("Processing Field = ") + fieldName);
        }
        if (column->getter) {
          if (trace) Log(8, "", "Getting valueStr");
          XString value = (this->*(column->getter))();
          if (trace) Log(8, "", "Got valueStr");
          target->WriteField(value);
          if (trace) Log(9, "", XString("Wrote = ") + fieldName);
          continue;
        }
        if (trace) {
          Log(8, "", "Getting command");
          Log(8, "", "Got command");
        }
        switch (column->command) {
          case kColumnDefaultValue:
            target->WriteField(column->defaultValue);
            break;
          // Ends the line without going through WriteField, so no separator is left at either side
          // of the break.
          case kColumnLineBreak:
            target->WriteLineEnd();
            break;
          case kColumnHandler:
            HandleColumnCommand(column->field);
            break;
          // Writes nothing, not even an empty field: P, such a column and Q give P TAB Q.
          default:
            break;
        }
        if (trace) {
          Log(8, "",
              XString("Wrote Default Value Command ") + Decimal(column->command) + " for " +
                  fieldName);
          Log(8, "", XString("Wrote the value = ") + column->defaultValue);
        }
      }
      curColumn_ = nullptr;
      target->WriteLineEnd();
    }

    if (updateMode_) {
      Log(8, "", "Writing ydu footer");
      // Ends this table only. The update file stays open, so more can be written after it.
      target->WriteString("*\r\n\r\n");
      Log(8, "", XString("Finished YDU File. Lines= ") + Decimal(lines));
    } else {
      Log(8, "", "Closing Table file");
      // Commit can fail as well, since buffered rows may reach the disk only now; the previous
      // data file then survives as it does for a failing row.
      guard->Commit();
      Log(8, "", XString("Closed Table File. Lines= ") + Decimal(lines));
    }
  } catch (...) {
    curColumn_ = nullptr;
    // By now the guard has closed the data file and removed its temporary
    // file. An update file that failed is abandoned the same way, so no
    // half-written update file is ever put in place.
    if (updateMode_ && target && target == updateFile_) AbandonUpdate();
    Log(8, "", XString("Error writing line= ") + Decimal(lines));
    const XString tail = XString("] while writing file [") + curDataFileName_ + "] with query: ";
    // Rethrowing here sorts the exception by type, so that its own text can go into the message
    // where it has one: "boom" becomes "Failed with error [boom] while writing file [...".
    try {
      throw;
    } catch (const XException& e) {
      LogAndThrow(2, "", XString("Failed with error [") + e.what() + tail + BuildQuery());
    } catch (const char* text) {
      LogAndThrow(2, "", XString("Failed with error [") + text + tail + BuildQuery());
    } catch (...) {
      LogAndThrow(2, "",
                  XString("Failed with unknown error while writing file [") + curDataFileName_ +
                      "] with query: " + BuildQuery());
    }
  }
  Log(8, "", XString("Wrote ") + curDataFileName_);
  return lines;
}
