#pragma once

#include <QString>

// The preparation steps of the benchmark. tidewell-bench runs each in a process of its own, so that
// the embedded database engine is never loaded by two processes of the benchmark at once.

// Creates the practice database with the generated rows of `clients` clients, makes every row one that
// MySQL accepts, and moves the DT_EDIT of `changed` generated rows, spread over each table and shared
// among the tables by their sizes, to TBenchDates::ChangedAt. Prints "ROWS <rows>" and "CHANGED <rows>".
void BuildDatabase(const QString &path, int clients, int changed);

// Writes every row of the database that the program folder's config.ini names into <table>.tsv files
// in folder, with the values the engine sends, in the column order of its upsert; and load.sql, the
// statements that load them with LOAD DATA LOCAL INFILE.
void ExportForLoadData(const QString &appFolder, const QString &folder);

// Writes the program folder's resume files so that they list every ID of every table. Prints
// "IDS <count>".
void WriteFullResumeFiles(const QString &appFolder);
