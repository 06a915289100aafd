// JCL jobs and procedures for the builder. Store the programs first: a step's DDs are assigned to
// the files of the program that it runs, and of those that this one calls.
//
// Each job, step and DD is one construct on a line of its own. Keys, with F the file code:
//
//   JCLJob, JCLProcedure    NAME 0 F
//   JCLStep                 STEP NAME 0 F
//   JCLDDName, Symbol       DD, then the key of its step or member; DD+1 is concatenated to DD
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/cs_types.h"

namespace qrx::portfolio {

// A name with a '&' is a `DatasetAlias`. JOBLIB and STEPLIB use their datasets as libraries.
struct dd_statement {
  std::string name;
  std::vector<std::string> datasets;  // several are concatenated
};

using symbols = std::map<std::string, std::string>;

// Runs a program or a procedure, which becomes a placeholder when it is not stored. A program's
// name with a '&' is a `ProgramAlias`.
struct job_step {
  std::string name;
  std::string program;
  std::string procedure;
  std::vector<dd_statement> dds;
  symbols values;
};

struct jcl_member {
  std::string name;  // stored as NAME.JCL or NAME.PRC, of the file type JCL
  std::vector<dd_statement> dds;
  std::vector<job_step> steps;
  symbols values;
};

struct stored_jcl {
  dbkey file = 0;
  dbkey member = 0;
  std::map<std::string, dbkey> objects;  // "STEP", "STEP.DD", and the member's own "DD"
};

stored_jcl store_job(cs_handle* db, const jcl_member& job);
stored_jcl store_procedure(cs_handle* db, const jcl_member& procedure);

}  // namespace qrx::portfolio
