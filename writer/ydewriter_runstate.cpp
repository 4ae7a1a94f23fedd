// Saving the run state at the end of a run, and resetting it in the clean-up
// of a changed configuration; reading it is SchoolConfig's.

#include "foundation/xdate.h"
#include "foundation/xdatetime.h"
#include "foundation/xtime.h"
#include "writer/schoolconfig.h"
#include "writer/texthelpers.h"
#include "writer/ydewriter.h"

void YDEWriter::SaveBridgeConfig() {
  XString version = XStringFromQString(Setting(QStringLiteral("appVersion_")));
  SchoolConfig::SetEntry(configEntries_, SchoolConfig::MakeQelEntry(alias_));
  SchoolConfig::SetEntry(configEntries_, SchoolConfig::MakeLastBridgeVersionEntry(version));
  SchoolConfig::SetEntry(configEntries_, SchoolConfig::MakeLastSchoolNumberEntry(schoolNumber_));
  SchoolConfig::SetEntry(configEntries_, SchoolConfig::MakeLastDistrictEntry(district_));
  SchoolConfig::SetEntry(configEntries_, SchoolConfig::MakeLastSchoolYearEntry(schoolYear_));
  SchoolConfig::SetEntry(configEntries_, SchoolConfig::MakeLastDSNEntry(GetDSN()));
  SchoolConfig::SetEntry(configEntries_,
                         SchoolConfig::MakeLastMasterFileEntry(masterFilePath_.Text()));
  SchoolConfig::SetEntry(configEntries_,
                         SchoolConfig::MakeLastMasterFolderEntry(masterFolderPath_.Text()));
  SchoolConfig::SetEntry(configEntries_,
                         SchoolConfig::MakeLastSecurityFileEntry(securityFilePath_.Text()));
  SchoolConfig::SetEntry(configEntries_, SchoolConfig::MakeGlobalFolderEntry(globalFolder_.Text()));

  // Both dates are saved one day early, so the next attendance read starts a
  // day before the last export and reads that day again.
  XDate date = updateDate_;
  if (date.IsNull() || date.Number() == 0) date = updateDateTime_.Date();
  // An absent date counts as day 0 and so stays absent (-1).
  updateDate_ = XDate((date.IsNull() ? 0 : date.Number()) - 1);
  SchoolConfig::SetEntry(configEntries_,
                         SchoolConfig::MakeUpdateDateEntry(updateDate_.Format("dd-mmm-yyyy")));

  updateDateTime_.Time().NullToMidnight();
  if (!updateDateTime_.Date().IsNull()) {
    updateDateTime_.Date().SetNumber(updateDateTime_.Date().Number() - 1);
  }
  SchoolConfig::SetEntry(configEntries_, SchoolConfig::MakeUpdateDateTimeEntry(
                                             updateDateTime_.Format("dd-mmm-yyyy hh:nn:ss")));
  SchoolConfig::SetEntry(configEntries_, SchoolConfig::MakeOverlapInDaysEntry(overlapInDays_));
  SchoolConfig::SetEntry(configEntries_, SchoolConfig::MakeLastBridgeLogLevelEntry("7"));

  SchoolConfig::Write(ydeFolder_, configEntries_);
  XVector::DeleteTriples(&configEntries_);
}

void YDEWriter::ResetBridgeConfig() {
  // Replaced whole, never deleted first: a run stopped at any later step of
  // the clean-up leaves the next run its global folder, and a run state
  // this incomplete counts as a changed configuration, so that run cleans
  // up again. Nothing else in it outlives the old configuration.
  SchoolConfig::WriteGlobalFolder(ydeFolder_, globalFolder_.Text());
}
