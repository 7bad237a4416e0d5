// exit: 254
break;