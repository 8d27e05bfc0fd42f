# quirn-backup: one step of the settings backup without the application, for
# tests and benchmarks.
quirn_executable(quirn-backup SOURCES ${CMAKE_CURRENT_LIST_DIR}/quirn_backup.cpp
  LIBS quirn_integration quirn_settings quirn_accounts quirn_store Qt6::Core)
