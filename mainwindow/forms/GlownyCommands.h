#pragma once
// What the main window's subscriber commands do to the database: the checks
// before a delete, the delete itself and the copy of "Zapisz jako duplikat".
// The window asks the questions and runs the editor around them.
class TDedicatedSession;
enum class TVirtualAccount;

// True when none of the seven kinds of rows that keep a subscriber (invoices,
// corrections, devices, payment demands, payments, service orders, template
// items) exists; contracts and notes do not count.
bool UserRecordsEmpty(TDedicatedSession* session, int userIndex);

// Deletes the subscriber in one transaction; their bank rows not posted yet
// go back to unassigned, so a later posting cannot book money to nobody.
// False, nothing deleted, when records are found under the row's lock.
[[nodiscard]] bool DeleteUserRow(TDedicatedSession* session, int userIndex);

// Copies the subscriber as "DUPLIKAT --- " + surname under the next customer
// number, with a key, portal login, password and virtual account of its own
// (never the source's: empty when none can be made, which Account tells);
// runs on the session's open transaction and returns the copy's key.
int InsertDuplicateUser(TDedicatedSession* session, int sourceIndex, TVirtualAccount* account = nullptr);
