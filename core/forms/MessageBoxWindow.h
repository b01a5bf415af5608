#pragma once
// Makes TMD::MessageDlg show the Qt message box (the library of core's windows).
void InstallMessageBox();
