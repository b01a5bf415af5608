# Sourced by run.sh: the data-source file the program reads, found the same
# way: $ODBCINI, else .odbc.ini in $HOME, else in the account's home folder.
odbc_ini_path() {
  if [ -n "${ODBCINI:-}" ]; then
    echo "$ODBCINI"
  elif [ -n "${HOME:-}" ]; then
    echo "$HOME/.odbc.ini"
  else
    echo "$(getent passwd "$(id -u)" | cut -d: -f6)/.odbc.ini"
  fi
}
