# Control characters of a bad line reach the terminal escaped.
press [2JEnter\
