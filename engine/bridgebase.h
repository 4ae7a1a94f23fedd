// The application object of the extractor: the program's identity, the
// connection and school parameters with their requirement sets, and the
// answers that need the source system (group tests, value lists, the
// importer's school settings). One per process, built by the entry point.
#pragma once

#include "framework/qelconfig.h"

class BridgeBase : public QelConfig {
  Q_OBJECT

 public:
  BridgeBase();
  ~BridgeBase() override;

  // Writes the "test" line of one group; 0 on success, 1 on failure.
  int TestGroup(const QString& group, QString& message) override;
  int LoadBridgeList(const QString& key) override;
  int LoadDistrictList(const QString& key) override;
  int LoadSchoolList(const QString& key) override;
  int LoadYearList(const QString& key) override;
  // One "setting" line per attribute of one school element of the
  // importer's configuration; the scrambled password is passed unchanged.
  void ImportLegacySettings(const QDomElement& element) override;

  Param* AddConnectionParam(const QString& key, const QString& paramname, const QString& type,
                            const QString& help, const QString& defaultValue);
  Param* AddSchoolParam(const QString& key, const QString& paramname, const QString& type,
                        const QString& help, const QString& defaultValue);
};
