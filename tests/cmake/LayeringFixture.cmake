# Runs the layering check on the fixture libraries: it must fail, name every broken rule at its
# line, and let the allowed includes through.
execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${MANIFEST} -P ${CHECK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(out "${out}${err}")
if(status EQUAL 0)
    message(FATAL_ERROR "the check passed the fixture:\n${out}")
endif()
set(logic "tests/cmake/layering/Logic.cpp")
set(expected
    "${logic}:8: layering_fixture_logic is a logic library: <QWidget> is a QtWidgets header"
    "${logic}:9: layering_fixture_logic is a logic library: <QtWidgets/QPushButton> is a QtWidgets header"
    "${logic}:10: layering_fixture_logic is a logic library: <QtWidgets> is a QtWidgets header"
    "${logic}:11: layering_fixture_logic is a logic library: <qwidget.h> is a QtWidgets header"
    "tests/cmake/layering/Window.h:3: layering_fixture_logic is a logic library: <QDialog> is a QtWidgets header (included by ${logic})"
    "layering_fixture_logic is a logic library but links Qt6::Widgets"
    "tests/cmake/layering/QtFree.cpp:3: layering_fixture_qtfree is a Qt-free library: <QtCore/QString> is a Qt header"
    "tests/cmake/layering/QtFree.cpp:4: layering_fixture_qtfree is a Qt-free library: <qglobal.h> is a Qt header"
    "layering_fixture_qtfree is a Qt-free library but links Qt6::Core")
foreach(line ${expected})
    string(FIND "${out}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "missing from the check's report: ${line}\n${out}")
    endif()
endforeach()
foreach(allowed "<QImage>" "<QtGui/QAction>" "<qaction.h>" "<cstdint>")
    string(FIND "${out}" "${allowed}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the check refused ${allowed}:\n${out}")
    endif()
endforeach()
