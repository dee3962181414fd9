# The window and the program. Included from src/CMakeLists.txt.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(vrtq_gui STATIC
  app/Application.cpp app/Application.h
  app/Dialogs.cpp app/Dialogs.h
  app/Form.cpp app/Form.h
  app/QtText.cpp app/QtText.h
  widgets/TComboBox.cpp widgets/TComboBox.h
  widgets/TFileNameEdit.cpp widgets/TFileNameEdit.h
  Unit1.cpp Unit1.h Unit1.ui
  resources/app.qrc)
set_target_properties(vrtq_gui PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
target_include_directories(vrtq_gui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vrtq_gui PUBLIC vrtqcore Qt6::Widgets)

add_executable(exportdico main.cpp)
target_link_libraries(exportdico PRIVATE vrtq_gui)
