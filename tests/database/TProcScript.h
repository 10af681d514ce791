// Runs procedure test scripts against the test-preset processing-centre database through the
// database driver: a text file per procedure family with calls, facts of the generated data and
// the rows or errors expected (the shape of sqllogictest).
//
// Script lines (a line that starts with blanks continues the command above it):
//   # comment
//   user LOGIN                 open a new session as LOGIN (every script starts as ADMIN); the
//                              session before ends without a commit, so its changes are undone
//   refused LOGIN              a session as LOGIN cannot be opened (the message names the user)
//   commit                     commit the session's changes (to the script's private copy)
//   let NAME = SQL             a fact: the first column of the first row of SQL, run in the session;
//                              later lines refer to it as $NAME
//   assert SQL                 SQL run in the session gives a true first column
//   call [PACKAGE.]ROUTINE     call a routine; its inputs follow on indented lines "PARAM = value"
//   error TEXT                 the last call failed with a message containing TEXT
//   rows OP N                  the last call's cursor has OP (=, >, >=, <, <=) N rows
//   columns A, B, ...          its columns, in order
//   value = V                  the function result of the last call
//   out NAME = V               an output parameter of the last call
//   var PACKAGE.NAME = V       a package variable's value
//   check SQL                  SQL over the table R (the last cursor's rows; dates as ISO text)
//                              gives a true first column
// Values: null, numbers, 'text' ('' for a quote inside), $NAME.
#pragma once

#include <string>
#include <vector>

namespace hub::dbtest {

// Runs the script file against a private copy of the database file; returns the failures found
// (empty when the script passes), each naming the script's file and line.
std::vector<std::string> RunProcScript(const std::string& scriptPath, const std::string& databasePath);

} // namespace hub::dbtest
